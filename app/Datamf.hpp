#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app {

// The session context: what a login establishes (server, user, session id, roles) and the company
// heading the reports print. Every window reads it; only the login and the company header refresh
// write it. Text is UTF-8.
class Tdata {
public:
    const std::string& Host() const { return host_; }
    const std::string& Port() const { return port_; }
    const std::string& SessionId() const { return sessionId_; }
    const std::string& UserName() const { return userName_; }
    const std::string& UserId() const { return userId_; }
    const std::string& CompanyName() const { return companyName_; }
    const std::string& CompanyAddress() const { return companyAddress_; }
    const std::vector<std::string>& RoleNames() const { return roleNames_; }

    void SetHost(std::string value) { host_ = std::move(value); }
    void SetPort(std::string value) { port_ = std::move(value); }
    void SetSessionId(std::string value) { sessionId_ = std::move(value); }
    void SetUserName(std::string value) { userName_ = std::move(value); }
    void SetUserId(std::string value) { userId_ = std::move(value); }
    void SetCompanyName(std::string value) { companyName_ = std::move(value); }
    void SetCompanyAddress(std::string value) { companyAddress_ = std::move(value); }

    void ClearRoles() { roleNames_.clear(); }
    void AddRole(std::string name) { roleNames_.push_back(std::move(name)); }

    // Exact comparison: same length, same characters, case-sensitive, no trimming.
    bool HasRole(std::string_view name) const;

private:
    std::string host_, port_, sessionId_, userName_, userId_, companyName_, companyAddress_;
    std::vector<std::string> roleNames_;  // as granted, duplicates kept
};

}  // namespace app
