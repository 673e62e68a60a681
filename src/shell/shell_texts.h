// The fixed texts of the shell: the copyright line, the about text and the terms
// of use.
#pragma once

#include <string>
#include <vector>

namespace platix {

// The question before the main window closes while a copy runs; "继续复制" is its
// default answer.
inline constexpr const char* kCloseQuestionTitle = "警告";
inline constexpr const char* kCloseQuestionText = "正在复制: 要停止复制并退出吗?";
inline constexpr const char* kCloseQuestionContent = "停止后, 目标上只有一部分数据被写入, 它将无法使用.";
inline constexpr const char* kCloseQuestionStop = "停止并退出";
inline constexpr const char* kCloseQuestionContinue = "继续复制";

// The type filters of the open and save dialogs, as name|pattern pairs.
inline constexpr const char* kImageFileFilter = "原始镜像 (dd 镜像)|*.img|压缩镜像|*.imgc|所有文件|*.*";

// One line naming the years and the maker.
std::string CopyrightLine();

// The about box: product line, two empty lines, copyright line, an empty line, the
// compression-module sentence and its two credit lines, an empty line, the digest
// library's sentence, its copyright line and its licence.
std::vector<std::string> AboutTextLines();
// The same lines, each ended by a line feed.
std::string AboutText();

// The terms of use: the GPL's grant in a few lines, no warranty, where the whole
// licence is, and what accepting means; sections separated by one empty line.
const std::vector<std::string>& TermsTextLines();
// The line of the terms that names where this platform's installation keeps the
// licence's full text.
std::string LicenceLocationLine();
std::string TermsText();

}  // namespace platix
