/*
 * Helpers for report tests: a ServiceCaller that records every request before passing it on, and
 * functions that find and close preview windows. RecordingCaller forwards each call unchanged to
 * the caller it wraps, after adding one entry to calls and one to waitedUntilAnswered, so the same
 * index in both vectors refers to the same call. The wrapped caller is held by reference and must
 * outlive the recorder. OpenPreviews looks through the application's top-level widgets for visible
 * previews, and CloseAllPreviews deletes them so the next step starts with none open.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <QApplication>

#include "ui/common/ServiceCaller.hpp"
#include "ui/reports/Previewformf.hpp"

namespace test_support {

// Passes every call on to another caller and keeps the path and request text of each.
class RecordingCaller : public ui::ServiceCaller {
public:
    explicit RecordingCaller(ui::ServiceCaller& inner) : inner_(inner) {}

    pugi::xml_document Call(QWidget* window, ui::Client client, std::string_view path, const std::string& requestText,
                            const ui::CallOptions& options = {}) override {
        // The call is recorded before it is forwarded, so a call that the inner caller fails with
        // an exception still appears in calls.
        calls.emplace_back(std::string(path), requestText);
        waitedUntilAnswered.push_back(options.waitUntilAnswered);
        return inner_.Call(window, client, path, requestText, options);
    }
    pugi::xml_document CallServer(QWidget* window, const std::string& host, const std::string& port,
                                  std::string_view path, const std::string& requestText) override {
        calls.emplace_back(std::string(path), requestText);
        // CallServer takes no options, so it is recorded as false, which keeps this vector the
        // same length as calls.
        waitedUntilAnswered.push_back(false);
        return inner_.CallServer(window, host, port, path, requestText);
    }
    std::string CallForBytes(QWidget* window, std::string_view path, const std::string& requestText,
                             const ui::CallOptions& options = {}) override {
        calls.emplace_back(std::string(path), requestText);
        waitedUntilAnswered.push_back(options.waitUntilAnswered);
        return inner_.CallForBytes(window, path, requestText, options);
    }

    // The calls to `path`, request texts only.
    std::vector<std::string> To(const std::string& path) const {
        std::vector<std::string> texts;
        // Keeps the order of the calls; the result is empty if `path` was never called, and the
        // comparison is an exact string match.
        for (const auto& [p, text] : calls) {
            if (p == path) texts.push_back(text);
        }
        return texts;
    }

    std::vector<std::pair<std::string, std::string>> calls;
    std::vector<bool> waitedUntilAnswered;  // per call: no reply time-out

private:
    // Not owned: the recorder only borrows the caller it forwards to.
    ui::ServiceCaller& inner_;
};

// The preview windows open now.
inline std::vector<ui::TForm19*> OpenPreviews() {
    std::vector<ui::TForm19*> previews;
    for (auto* widget : QApplication::topLevelWidgets()) {
        // qobject_cast gives null for other top-level widget types, and hidden previews are
        // skipped.
        if (auto* preview = qobject_cast<ui::TForm19*>(widget); preview && preview->isVisible()) previews.push_back(preview);
    }
    return previews;
}

inline void CloseAllPreviews() {
    // The vector is built before anything is deleted, so deleting a preview does not disturb the
    // loop; hidden previews are left alone.
    for (auto* preview : OpenPreviews()) delete preview;
}

}  // namespace test_support
