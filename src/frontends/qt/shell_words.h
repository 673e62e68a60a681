// The shell's texts as Qt strings.
#pragma once

#include <QString>

#include "shell/shell_text_table.h"

namespace platix::gui {

inline QString Words(ShellText id) { return QString::fromUtf8(Text(id)); }

}  // namespace platix::gui
