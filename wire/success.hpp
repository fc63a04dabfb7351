#pragma once

#include <string>

#include <pugixml.hpp>

namespace wire {

// What an operation does after reading a reply's isSuccess (and, on "0", its error).
enum class Outcome {
    ShowError,    // isSuccess "0": show `error`, read no payload
    Succeeded,    // perform the success step / read the payload
    DoNothing,    // show nothing, read nothing
};

struct Verdict {
    Outcome outcome;
    std::string error;  // the service's message when outcome is ShowError
};

// Test A (changes and actions): "0" fails, "1" succeeds, any other text does nothing.
// Test B (loads and lists): "0" fails, any other text succeeds.
// Test C (silent lists): only "1" succeeds; anything else does nothing, silently.
// Each reads isSuccess below `root` with ReadChildText (so a missing or empty one throws), and on
// a failure that is shown, `error` the same way.
Verdict ApplyTestA(pugi::xml_node root);
Verdict ApplyTestB(pugi::xml_node root);
Verdict ApplyTestC(pugi::xml_node root);

}  // namespace wire
