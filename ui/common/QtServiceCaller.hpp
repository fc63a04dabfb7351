#pragma once

#include <functional>
#include <memory>

#include "app/Datamf.hpp"
#include "service/client.hpp"
#include "ui/common/Dialogs.hpp"
#include "ui/common/ServiceCaller.hpp"

namespace ui {

class BusyPump;

// The service call of the desktop client: keeps the windows painting while a call waits, holds
// back input that could send a second request, offers Cancel after a moment, asks the user about
// servers whose certificate no authority vouches for, and offers a new login when the session has
// expired.
class QtServiceCaller : public ServiceCaller {
public:
    QtServiceCaller(app::Tdata& data, Dialogs& dialogs, const QString& trustFile);
    ~QtServiceCaller() override;

    // Called with the waiting window when the service says the session expired; returns true
    // when the user logged in again, so the request can go once more with the new session.
    void SetOfferLogin(std::function<bool(QWidget*)> offerLogin) { offerLogin_ = std::move(offerLogin); }
    service::CallEnvironment& Environment() { return environment_; }

    pugi::xml_document Call(QWidget* window, Client client, std::string_view path,
                            const std::string& requestText, const CallOptions& options = {}) override;
    pugi::xml_document CallServer(QWidget* window, const std::string& host, const std::string& port,
                                  std::string_view path, const std::string& requestText) override;
    std::string CallForBytes(QWidget* window, std::string_view path, const std::string& requestText,
                             const CallOptions& options = {}) override;

private:
    template <class Send>
    auto WithTrust(QWidget* window, Send&& send);

    app::Tdata& data_;
    Dialogs& dialogs_;
    service::CallEnvironment environment_;
    std::unique_ptr<BusyPump> pump_;
    service::Client shared_;
    std::function<bool(QWidget*)> offerLogin_;
};

// True when a reply says that the session it named is no longer valid.
bool SessionExpired(const pugi::xml_document& reply);

}  // namespace ui
