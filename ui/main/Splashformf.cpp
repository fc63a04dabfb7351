/*
 * Builds a fixed 305×200 frameless dialog with a picture and two labels, used both as the start-up
 * splash and as the About window. The single-shot 3000 ms timer and the hidden Ok button both
 * close it through accept. The caller picks the mode by calling StartTimer or ShowOkButton.
 */
#include "ui/main/Splashformf.hpp"

#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "ui/common/Artwork.hpp"
#include "ui/common/Theme.hpp"

namespace ui {

TForm24::TForm24(QWidget* owner) : QDialog(owner, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("TForm24"));
    setFixedSize(305, 200);
    theme::SetStyleSheet(this, QStringLiteral("TForm24 { background: {base}; border: 1px solid {frame}; }"));

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(artwork::SplashPicture());
    // The picture fills the top 153 pixels; the labels and the button sit in the strip below.
    picture->setGeometry(0, 0, 305, 153);

    auto* version = new QLabel(QStringLiteral("Version 8.0"), this);
    version->setObjectName(QStringLiteral("Label1"));
    version->setGeometry(12, 160, 150, 16);
    auto* edition = new QLabel(QStringLiteral("(Cloud Client)"), this);
    edition->setObjectName(QStringLiteral("Label2"));
    edition->setGeometry(12, 178, 150, 16);

    Ok = new QPushButton(QStringLiteral("Ok"), this);
    Ok->setObjectName(QStringLiteral("Ok"));
    Ok->setGeometry(220, 166, 75, 26);
    // Stays hidden unless ShowOkButton is called.
    Ok->hide();
    connect(Ok, &QPushButton::clicked, this, &QDialog::accept);

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(3000);
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, &QDialog::accept);
}

void TForm24::ShowOkButton() {
    Ok->show();
    // Made the default button, so Enter closes the About window.
    Ok->setDefault(true);
}

}  // namespace ui
