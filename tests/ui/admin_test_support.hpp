#pragma once

#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTreeWidget>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "tests/ui/client_fixture.hpp"
#include "ui/admin/TwoLineList.hpp"
#include "wire/reply.hpp"

namespace test_support {

template <class Widget>
Widget* Find(const QObject& window, const char* name) {
    auto* found = window.findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}
inline QString Text(const QObject& window, const char* box) { return Find<QLineEdit>(window, box)->text(); }
inline void Type(const QObject& window, const char* box, const QString& text) {
    Find<QLineEdit>(window, box)->setText(text);
}
inline void Choose(const QObject& window, const char* box, const QString& text) {
    Find<QComboBox>(window, box)->setCurrentText(text);
}
inline void Trigger(const QObject& window, const char* action) { Find<QAction>(window, action)->trigger(); }
inline void Click(const QObject& window, const char* button) { Find<QAbstractButton>(window, button)->click(); }

// The rows of a list as "caption|second line", with "[x] " or "[ ] " before a checkable entry.
inline QStringList Entries(const QListWidget& list) {
    QStringList entries;
    for (int row = 0; row < list.count(); ++row) {
        const auto* entry = list.item(row);
        QString line;
        if (entry->data(Qt::CheckStateRole).isValid()) line = entry->checkState() == Qt::Checked ? "[x] " : "[ ] ";
        entries << line + entry->text() + "|" + entry->data(ui::TwoLineItemDelegate::kSecondLineRole).toString();
    }
    return entries;
}

// The visible columns of a report-style list, joined by "|".
inline QStringList Rows(const QTreeWidget& list) {
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const auto* row = list.topLevelItem(i);
        rows << row->text(0) + "|" + row->text(1) + "|" + row->text(2) + "|" + row->text(3);
    }
    return rows;
}

inline QTreeWidgetItem* RowOf(const QTreeWidget& list, const QString& userName) {
    const auto found = list.findItems(userName, Qt::MatchExactly, 0);
    return found.isEmpty() ? nullptr : found.first();
}

// A client session of the books' administrator against a real quillmark-server; the client's own
// role list starts empty, since the windows of this test program test no roles themselves.
class AdminBooksTest : public ClientFixture {
protected:
    AdminBooksTest() {
        session_ = LogInTo(books_.Port(), "admin", TempServer::kAdminPassword);
        data_.SetPort(std::to_string(books_.Port()));
        data_.SetSessionId(session_);
    }

    // The session id of a login, or empty when the service refused it.
    static std::string LogInTo(unsigned short port, const std::string& user, const std::string& password) {
        const auto reply = Call(port, "/Login", "<Login><user>" + user + "</user><password>" + password +
                                                     "</password></Login>");
        const auto root = reply.document_element();
        return wire::ChildPresent(root, "sessionid") ? wire::ReadChildText(root, "sessionid") : std::string();
    }
    std::string LogIn(const std::string& user, const std::string& password) {
        return LogInTo(books_.Port(), user, password);
    }

    // An operation sent straight to the service in `session`; the body goes after the session id.
    pugi::xml_document Service(const std::string& session, const std::string& path, const std::string& root,
                               const std::string& body = {}) {
        return Call(books_.Port(), "/" + path,
                    "<" + root + "><sessionid>" + session + "</sessionid>" + body + "</" + root + ">");
    }
    pugi::xml_document AsAdmin(const std::string& path, const std::string& body = {}) {
        return Service(session_, path, path, body);
    }
    static bool Succeeded(const pugi::xml_document& reply) {
        return std::string(reply.document_element().child_value("isSuccess")) == "1";
    }

    TempServer books_;
    std::string session_;
};

}  // namespace test_support
