#pragma once

// Where the window finds the files that live beside the program: its settings and its help.

#include <QString>

namespace vantorel {

// The folder of the running executable, without a trailing separator.
QString ExecutableFolder();

// Data.ini beside the executable, as in the build tree. An installed program (its help in
// ../share/vantorel, none beside it) keeps its settings in the user's configuration,
// $XDG_CONFIG_HOME/vantorel/Data.ini (~/.config when the variable is unset), even when run
// by someone who may write its folder; so does any program whose folder holds no Data.ini
// and cannot be written.
QString SettingsPathFor(const QString& executableFolder);

// "Vantorel Help.pdf" beside the executable; an installed program keeps it in
// ../share/vantorel, which is looked at when there is none beside it.
QString HelpDocumentPathFor(const QString& executableFolder);

inline constexpr const char* kHelpDocumentName = "Vantorel Help.pdf";

}  // namespace vantorel
