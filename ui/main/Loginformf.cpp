/*
 * Builds the login dialog with fixed pixel geometry. When first shown, it loads the remembered
 * server address and port from an XML settings file. The Login button tries the call and emits
 * LoginSucceeded synchronously, so listeners act first; it then saves the server settings and
 * closes. The Options button switches between a collapsed height that hides the server boxes and
 * an expanded height that shows them. OptionsExpanded reads that state back from the window
 * height.
 */
#include "ui/main/Loginformf.hpp"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>

#include "app/General.hpp"
#include "ui/common/Artwork.hpp"
#include "wire/error.hpp"
#include "wire/reply.hpp"
#include "wire/success.hpp"
#include "wire/xml_writer.hpp"

namespace ui {
namespace {

constexpr int kWidth = 330;
constexpr int kBandHeight = 40;

// Places a caption and a box on one row at y, the caption at x 90 and the box at x 180. labelOut
// receives the caption when the caller must hide it later.
QLineEdit* AddBox(QWidget* parent, const char* name, const QString& label, int y, QLabel** labelOut = nullptr) {
    auto* caption = new QLabel(label, parent);
    caption->setGeometry(90, y, 90, 21);
    auto* box = new QLineEdit(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(180, y, 135, 21);
    caption->setBuddy(box);
    if (labelOut) *labelOut = caption;
    return box;
}

// The box text as UTF-8 bytes, the form that the request builders and the settings writer take.
std::string Utf8(const QLineEdit* box) { return box->text().toStdString(); }

}  // namespace

TForm3::TForm3(AppContext& context, QWidget* owner) : QDialog(owner), context_(context) {
    setObjectName(QStringLiteral("TForm3"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Deleted on close by default; callers that delete the dialog themselves switch this off.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(artwork::LoginPicture());
    picture->setGeometry(12, 12, 64, 96);

    Username = AddBox(this, "Username", QStringLiteral("User Name"), 24);
    password = AddBox(this, "password", QStringLiteral("Password"), 56);
    password->setEchoMode(QLineEdit::Password);
    QLabel* ipLabel = nullptr;
    QLabel* portLabel = nullptr;
    IP_txt = AddBox(this, "IP_txt", QStringLiteral("Server IP"), 128, &ipLabel);
    Database_txt = AddBox(this, "Database_txt", QStringLiteral("Port"), 160, &portLabel);
    // Kept so that SetOptionsExpanded can hide the captions together with their boxes.
    serverLabels_[0] = ipLabel;
    serverLabels_[1] = portLabel;

    band_ = new QWidget(this);
    band_->setObjectName(QStringLiteral("Panel1"));
    band_->setAutoFillBackground(true);
    BitBtn1 = new QPushButton(QStringLiteral("Login"), band_);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(kWidth - 180, 8, 80, 25);
    BitBtn1->setDefault(true);
    Button1 = new QPushButton(QStringLiteral("Options >>"), band_);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(kWidth - 92, 8, 80, 25);
    Button1->setAutoDefault(false);

    setTabOrder(Username, password);
    setTabOrder(password, IP_txt);
    setTabOrder(IP_txt, Database_txt);
    setTabOrder(Database_txt, BitBtn1);
    setTabOrder(BitBtn1, Button1);

    connect(BitBtn1, &QPushButton::clicked, this, &TForm3::BitBtn1Click);
    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);

    SetOptionsExpanded(false);  // the designed size
}

QString TForm3::SettingsPath() const { return QDir(context_.configDir).filePath(QStringLiteral("gen.dat")); }

void TForm3::SetOptionsExpanded(bool expanded) {
    // Expanded, the window is 247 high and the button band sits at y 207, below the server boxes
    // at 128 and 160. Collapsed, it is 161 high and the band sits at y 121.
    const int height = expanded ? kExpandedHeight : kCollapsedHeight;
    setFixedSize(kWidth, height);
    band_->setGeometry(0, height - kBandHeight, kWidth, kBandHeight);
    Button1->setText(expanded ? QStringLiteral("Options <<") : QStringLiteral("Options >>"));
    // Collapsed, the server boxes sit below the window's edge and are left out of keyboard tabbing.
    for (QWidget* box : {static_cast<QWidget*>(IP_txt), static_cast<QWidget*>(Database_txt)}) {
        box->setFocusPolicy(expanded ? Qt::StrongFocus : Qt::NoFocus);
        box->setVisible(expanded);
    }
    for (QWidget* label : serverLabels_) label->setVisible(expanded);
}

// The current state is read from the window's height.
void TForm3::Button1Click() { SetOptionsExpanded(!OptionsExpanded()); }

void TForm3::LoadSettings() {
    QFile file(SettingsPath());
    // No file yet means a first run, so the server boxes are opened for the user to fill in.
    if (!file.exists()) {
        SetOptionsExpanded(true);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that exists but cannot be opened is reported as an error by showEvent.
        throw wire::WireError("The settings file " + SettingsPath().toStdString() + " cannot be read.");
    }
    const QByteArray bytes = file.readAll();
    // A parse failure reaches showEvent as an exception.
    const auto doc = wire::ParseXml(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    const auto root = doc.document_element();
    IP_txt->setText(QString::fromStdString(wire::ReadChildText(root, "Host")));
    Database_txt->setText(QString::fromStdString(wire::ReadChildText(root, "Database")));
    // With saved settings, the options start collapsed.
    SetOptionsExpanded(false);
}

void TForm3::SaveSettings() {
    wire::XmlElement db("db");
    // The port box is stored under the element named Database, which is the element LoadSettings
    // reads it back from.
    db.Add("Host", Utf8(IP_txt)).Add("Database", Utf8(Database_txt));
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>)" + db.Serialize();
    // Creates the settings folder on the first save; if that fails, the open below fails and is
    // reported.
    QDir().mkpath(context_.configDir);
    // Written beside the old file and moved over it, so a failed write never leaves half a file.
    QSaveFile file(SettingsPath());
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), static_cast<qint64>(text.size())) < 0 ||
        !file.commit()) {
        throw wire::WireError("The settings file " + SettingsPath().toStdString() +
                              " cannot be written: " + file.errorString().toStdString());
    }
}

std::string TForm3::BuildLoginRequest() const { return app::BuildLoginRequest(Utf8(Username), Utf8(password)); }

bool TForm3::TryLogin() {
    try {
        // The server comes from the boxes, not from the session, so a first login or a change of
        // server works before any session exists.
        const auto reply = context_.service.CallServer(this, Utf8(IP_txt), Utf8(Database_txt), "Login", BuildLoginRequest());
        const auto root = reply.document_element();
        const auto verdict = wire::ApplyTestB(root);
        // Only ShowError stops the login; any other verdict stores the session.
        if (verdict.outcome == wire::Outcome::ShowError) {
            context_.dialogs.ShowFailure(this, QString::fromStdString(verdict.error));
            return false;
        }
        // The session, the server and the user name are stored before returning, so LoginSucceeded
        // handlers already see the new session.
        app::StoreLogin(context_.data, root, Utf8(IP_txt), Utf8(Database_txt), Utf8(Username));
        return true;
    } catch (const std::exception& failure) {
        // Connection and parse failures arrive here as exceptions and are shown without closing
        // the dialog.
        context_.dialogs.ShowFailure(this, QString::fromUtf8(failure.what()));
        return false;
    }
}

void TForm3::BitBtn1Click() {
    if (!TryLogin()) return;
    // Emitted before saving, so a login that worked still counts even when the settings cannot be
    // written; in that case the dialog stays open after the error.
    emit LoginSucceeded();
    try {
        SaveSettings();
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        return;
    }
    accept();
}

void TForm3::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Settings load only on the first show; a later show keeps what the user typed.
    if (shown_) return;
    shown_ = true;
    try {
        LoadSettings();
    } catch (const std::exception& failure) {
        context_.dialogs.ShowError(this, QString::fromUtf8(failure.what()));
        // Focus is not placed when loading failed.
        return;
    }
    (IP_txt->text().isEmpty() ? IP_txt : Username)->setFocus();
}

void TForm3::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Coming back to the window puts the user at the user name; the first activation keeps the
    // focus that showing the window chose.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && shown_) {
        if (activatedOnce_) Username->setFocus();
        activatedOnce_ = true;
    }
}

}  // namespace ui
