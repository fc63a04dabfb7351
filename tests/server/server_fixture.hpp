#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "tests/support/https_client.hpp"
#include "tests/support/temp_server.hpp"
#include "wire/xml_writer.hpp"

namespace server_test {

// "sqlite" and "postgresql"; the PostgreSQL tests skip unless QUILLMARK_TEST_PG names a database.
std::vector<std::string> Backends();
std::string BackendName(const ::testing::TestParamInfo<std::string>& backend);

using Fields = std::initializer_list<std::pair<std::string, std::string>>;

// A request document: root name and its value children, in order.
wire::XmlElement Request(const std::string& root, Fields fields);

std::string Text(const pugi::xml_document& reply, const char* name);
bool Succeeded(const pugi::xml_document& reply);
std::string Error(const pugi::xml_document& reply);

// Each test gets fresh books on a server of its own, on every back end.
class ServerTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override;
    void TearDown() override { server_.reset(); }

    pugi::xml_document Call(const std::string& path, const wire::XmlElement& request);
    // Logs in and returns the session id; fails the test when the login fails.
    std::string Login(const std::string& user, const std::string& password);
    std::string Admin();
    // A new enabled user holding `roles`; returns its id.
    std::string AddUser(const std::string& name, const std::vector<std::string>& roles,
                        const std::string& password = "password-123");
    std::string SetRoles(const std::string& userId, const std::vector<std::string>& roles);
    // The id of an account created under `parentId` ("0": top level); fails the test otherwise.
    std::string AddAccount(const std::string& parentId, const std::string& name, const std::string& type = {});

    test_support::TempServer& Server() { return *server_; }

    std::unique_ptr<test_support::TempServer> server_;
    std::string admin_;
};

}  // namespace server_test

#define QUILLMARK_ON_EVERY_BACKEND(Suite)                                                   \
    INSTANTIATE_TEST_SUITE_P(Server, Suite, ::testing::ValuesIn(server_test::Backends()), \
                             server_test::BackendName)
