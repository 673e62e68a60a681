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
    static const std::vector<std::string> lines = {
        "Platix 软件许可协议",
        "最终用户许可协议的条款和条件",
        "",
        "重要提示: 在安装或使用本软件之前, 请仔细阅读本协议.",
        "本协议是您 (个人或单位) 与 Platix 项目组之间就本软件达成的协议.",
        "",
        "以任何方式安装, 复制或使用本软件, 即表示您已阅读, 理解",
        "并接受本协议的全部条款和条件.",
        "",
        "如果您不接受本协议的条款, 则不得安装或使用",
        "本软件或其任何副本.",
        "",
        "一. 使用许可",
        "Platix 项目组授予您使用本软件及其随附文档的非独占权利.",
        "在一台计算机上使用, 是指将本软件安装在该计算机的存储设备上,",
        "并在该计算机上运行本软件.",
        "如需在另一台计算机上使用本软件, 您必须先从原计算机上卸载本软件,",
        "然后再将其安装到另一台计算机上.",
        "未经 Platix 项目组的书面许可, 您不得将本软件的使用权转让给第三方.",
        "获得书面许可后, 您必须将本协议, 全部文档以及一份完整且未经修改的软件副本一并交给受让方,",
        "并销毁或交给受让方您保留的所有其他副本.",
        "",
        "二. 其他限制",
        "您不得删除或遮盖本软件上的产品标识, 版权声明或其他声明.",
        "未经 Platix 项目组的书面许可, 您不得转让, 出租, 租赁, 再许可,",
        "复制或分发本软件.",
        "您不得对本软件进行反向工程, 反编译, 反汇编或修改.",
        "",
        "三. 期限和终止",
        "本协议在终止之前一直有效.",
        "您可以随时销毁本软件的全部副本以终止本协议.",
        "如果您违反本协议的任何条款, 本协议将自动终止.",
        "本协议终止时, 您必须销毁本软件的全部副本, 包括所有备份副本.",
        "",
        "四. 版权和所有权",
        "本软件及其源代码是 Platix 项目组的财产,",
        "受著作权法以及其他知识产权法律和国际条约的保护.",
        "本软件是许可给您使用的, 而不是出售给您的.",
        "本软件的所有权以及与之相关的一切知识产权均归 Platix 项目组所有.",
        "本协议未明确授予您的一切权利均由 Platix 项目组保留.",
        "",
        "五. 商标",
        "本软件中提及的产品名称均为 Platix 项目组的商标.",
        "本协议不授予您使用这些商标的任何权利.",
    };
    return lines;
}

std::string TermsText() { return JoinLines(TermsTextLines()); }

}  // namespace platix
