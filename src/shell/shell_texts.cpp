#include "shell/shell_texts.h"

#include "shell/app_state.h"

namespace platix {
namespace {

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

}  // namespace

std::string CopyrightLine() { return "版权所有 © 2025-2026 Platix 项目组"; }

std::vector<std::string> AboutTextLines() {
    return {
        ProductTitle(),
        "",
        "",
        CopyrightLine(),
        "",
        // Our codec is our own implementation of the LZO1X stream format.
        "本程序使用 LZO 压缩模块 (LZO1X 算法, 由本程序自行实现).",
        "LZO1X 算法作者: Markus F.X.J. Oberhumer",
        "LZO 发布者: www.oberhumer.com/opensource/lzo",
        "",
        // The digest of image data comes from the system's xxHash library, whose
        // licence asks binaries to carry its notice, conditions and disclaimer.
        "本程序使用 xxHash 计算镜像数据的校验值.",
        "xxHash - Copyright (C) 2012-2020 Yann Collet",
        "BSD 2-Clause License (https://www.opensource.org/licenses/bsd-license.php)",
        "Redistribution and use in source and binary forms, with or without modification, are permitted "
        "provided that the following conditions are met:",
        "* Redistributions of source code must retain the above copyright notice, this list of conditions and "
        "the following disclaimer.",
        "* Redistributions in binary form must reproduce the above copyright notice, this list of conditions and "
        "the following disclaimer in the documentation and/or other materials provided with the distribution.",
        "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS \"AS IS\" AND ANY EXPRESS OR IMPLIED "
        "WARRANTIES, INCLUDING, BUT NOT LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR A "
        "PARTICULAR PURPOSE ARE DISCLAIMED. IN NO EVENT SHALL THE COPYRIGHT OWNER OR CONTRIBUTORS BE LIABLE FOR ANY "
        "DIRECT, INDIRECT, INCIDENTAL, SPECIAL, EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO, "
        "PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR PROFITS; OR BUSINESS INTERRUPTION) "
        "HOWEVER CAUSED AND ON ANY THEORY OF LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING "
        "NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS SOFTWARE, EVEN IF ADVISED OF THE "
        "POSSIBILITY OF SUCH DAMAGE.",
    };
}

std::string AboutText() { return JoinLines(AboutTextLines()); }

const std::vector<std::string>& TermsTextLines() {
    // What the GPL grants, stated plainly: running the program needs no acceptance
    // of the licence (its section 9), so the answer asked for here is that the user
    // has read that the program comes without warranty.
    static const std::vector<std::string> lines = {
        ProductTitle() + " 使用条款",
        CopyrightLine(),
        "",
        "Platix 是自由软件, 依据自由软件基金会发布的 GNU 通用公共许可证",
        "(GNU General Public License) 第 3 版, 或 (由您选择) 任何更新的版本发布.",
        "",
        "您可以为任何目的运行本程序, 无须接受该许可证.",
        "您可以复制和分发本程序, 也可以修改它并分发修改后的版本,",
        "条件是遵守该许可证: 附上许可证全文, 提供对应的完整源代码,",
        "并让修改后的版本同样依据该许可证发布.",
        "",
        "无任何担保",
        "本程序按 \"原样\" 提供, 不提供任何明示或默示的担保,",
        "包括但不限于适销性和特定用途适用性的默示担保.",
        "在适用法律允许的范围内, 对使用本程序造成的任何损失,",
        "包括数据丢失, 版权持有人不承担责任.",
        "本程序直接读写整个磁盘: 选错目标会覆盖其上的全部数据.",
        "",
        "许可证全文",
        LicenceLocationLine(),
        "也可在 https://www.gnu.org/licenses/gpl-3.0.html 查看.",
        "",
        "点击 \"同意\" 表示您已阅读以上内容, 并知道本程序不提供任何担保;",
        "点击 \"拒绝\" 将退出程序.",
    };
    return lines;
}

std::string LicenceLocationLine() {
#ifdef _WIN32
    // The ZIP and the installer put it beside platix.exe.
    return "许可证全文见程序文件夹中的 LICENSE.txt,";
#else
    // Debian keeps the GPL's text once for every package; the sources carry it too.
    return "许可证全文见 /usr/share/common-licenses/GPL-3 和源代码中的 LICENSE 文件,";
#endif
}

std::string TermsText() { return JoinLines(TermsTextLines()); }

}  // namespace platix
