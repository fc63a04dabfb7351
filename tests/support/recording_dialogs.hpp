/*
 * Stands in for ui::Dialogs so tests run without modal windows: each override appends what it was
 * given to a public list and answers from a public flag, both flags true by default.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "ui/common/Dialogs.hpp"

namespace test_support {

// Message boxes that record what would have been shown instead of opening a modal loop.
class RecordingDialogs : public ui::Dialogs {
public:
    struct Shown {
        QString text;
        QString caption;
        ui::MessageIcon icon;
    };

    void ShowMessage(QWidget*, const QString& text, const QString& caption, ui::MessageIcon icon) override {
        shown.push_back({text, caption, icon});
    }
    bool Ask(QWidget*, const QString& text, const QString&) override {
        questions << text;
        return answerYes;
    }
    // Kept both as one "server fingerprint" string for easy matching and as the whole question.
    bool TrustCertificate(QWidget*, const ui::TrustQuestion& question) override {
        trustQuestions << question.server + " " + question.sha256Fingerprint;
        trustAsked.push_back(question);
        return trustCertificates;
    }

    QStringList Texts() const {
        QStringList texts;
        for (const auto& message : shown) texts << message.text;
        return texts;
    }
    // Empties what was recorded but keeps answerYes and trustCertificates.
    void Clear() {
        shown.clear();
        questions.clear();
        trustQuestions.clear();
        trustAsked.clear();
    }

    std::vector<Shown> shown;
    QStringList questions;
    QStringList trustQuestions;
    std::vector<ui::TrustQuestion> trustAsked;
    bool answerYes = true;
    bool trustCertificates = true;
};

}  // namespace test_support
