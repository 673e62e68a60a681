// The question before the main window closes while a copy runs.
#pragma once

#include "shell/shell_texts.h"

class QWidget;

namespace platix::gui {


// Asks modally over `owner`; true only for "停止并退出". "继续复制" is the default,
// and Escape or the close box also answer it.
bool AskStopCopyAndQuit(QWidget* owner);

}  // namespace platix::gui
