/*
 * Turns a reply's root into a Verdict from the exact text of its isSuccess child. The three tests
 * differ only in which values fail, succeed or do nothing. Only a "0" under test A or test B reads
 * the error child.
 */
#include "wire/success.hpp"

#include "wire/reply.hpp"

namespace wire {
namespace {

// ReadChildText throws when `error` is missing or empty, so a "0" with no message raises WireError
// instead of showing a blank error.
Verdict Failure(pugi::xml_node root) { return {Outcome::ShowError, ReadChildText(root, "error")}; }

}  // namespace

Verdict ApplyTestA(pugi::xml_node root) {
    const auto flag = ReadChildText(root, "isSuccess");
    if (flag == "0") return Failure(root);
    if (flag == "1") return {Outcome::Succeeded, {}};
    return {Outcome::DoNothing, {}};
}

Verdict ApplyTestB(pugi::xml_node root) {
    const auto flag = ReadChildText(root, "isSuccess");
    if (flag == "0") return Failure(root);
    return {Outcome::Succeeded, {}};
}

Verdict ApplyTestC(pugi::xml_node root) {
    const auto flag = ReadChildText(root, "isSuccess");
    if (flag == "1") return {Outcome::Succeeded, {}};
    return {Outcome::DoNothing, {}};
}

}  // namespace wire
