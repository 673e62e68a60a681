// The question before the main window closes while a copy runs.
#pragma once

class QWidget;

namespace platix::gui {

inline constexpr const char* kCloseQuestionTitle = "警告";
inline constexpr const char* kCloseQuestionText = "正在复制: 要停止复制并退出吗?";
inline constexpr const char* kCloseQuestionContent = "停止后, 目标上只有一部分数据被写入, 它将无法使用.";
inline constexpr const char* kCloseQuestionStop = "停止并退出";
inline constexpr const char* kCloseQuestionContinue = "继续复制";

// Asks modally over `owner`; true only for "停止并退出". "继续复制" is the default,
// and Escape or the close box also answer it.
bool AskStopCopyAndQuit(QWidget* owner);

}  // namespace platix::gui
