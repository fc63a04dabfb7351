#pragma once

#include <optional>

#include <QString>

namespace ui {

// Where the client's own files are, found from the program's folder: beside it in a build or a
// portable copy ("help"), or under the installation's share folder when the program is installed
// in bin ("../share/quillmark/help").

// The folder that holds the help pages (index.html); empty when neither place has them.
QString HelpFolder(const QString& programFolder);
// Both places looked in, for a message that says where the pages belong.
QString HelpFolderCandidates(const QString& programFolder);

// Handles the few options of the client's command line that print instead of starting the
// program (--help, which also says where the help pages are, and --version). Returns the exit
// code when one of them was given. Works without a display.
std::optional<int> PrintingCommandLine(int argc, char** argv);

}  // namespace ui
