/*
 * Shows UTF-8 text from std::cout and std::cerr on a console by converting it to UTF-16. Written
 * bytes gather in a pending buffer; a line end or a flush passes on the whole characters, and a
 * character cut in two waits there for its remaining bytes. The buffer is installed only on
 * streams that lead to a console, so output redirected to a file or a pipe keeps its bytes as
 * written.
 */
#include "device/windows/windows_console_stream.h"

#include "device/windows/windows_system.h"

#include <iostream>

namespace platix {
namespace {

// The length of the longest prefix of `s` that ends on a whole UTF-8 character.
std::size_t CompletePrefix(const std::string& s) {
    const std::size_t n = s.size();
    for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
        const auto b = static_cast<unsigned char>(s[n - back]);
        if ((b & 0xC0) != 0x80) {  // a lead byte or a plain one
            // The lead byte tells how long the character is. After E2 82 it needs three bytes and
            // has two, so the prefix ends before E2.
            const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            return need > back ? n - back : n;
        }
    }
    // Three continuation bytes at the end either complete a four-byte character or are malformed;
    // waiting for more would help neither.
    return n;
}

}  // namespace

void ConsoleStreamBuf::Pass(bool all) {
    const std::size_t length = all ? pending_.size() : CompletePrefix(pending_);
    if (length == 0) return;
    const int chars = MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(length), nullptr, 0);
    if (chars > 0) {
        wide_.resize(static_cast<std::size_t>(chars));
        MultiByteToWideChar(CP_UTF8, 0, pending_.data(), static_cast<int>(length), wide_.data(), chars);
        writer_(wide_.data(), wide_.size());
    }
    pending_.erase(0, length);
}

ConsoleStreamBuf::int_type ConsoleStreamBuf::overflow(int_type c) {
    // No character comes with this call, and returning eof would report a failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    pending_ += ch;
    if (ch == '\n' || ch == '\r') Pass(false);
    return c;
}

std::streamsize ConsoleStreamBuf::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    if (pending_.find_first_of("\r\n") != std::string::npos) Pass(false);
    return n;
}

int ConsoleStreamBuf::sync() {
    Pass(false);
    return 0;
}

void RouteConsoleStreams() {
    struct Route {
        DWORD id;
        std::ostream& stream;
    };
    for (const Route& route : {Route{STD_OUTPUT_HANDLE, std::cout}, Route{STD_ERROR_HANDLE, std::cerr}}) {
        const HANDLE h = GetStdHandle(route.id);
        DWORD mode = 0;
        if (h == nullptr || h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) continue;
        // Lives as long as the process: the streams may be written until its end.
        auto* buffer = new ConsoleStreamBuf([h](const wchar_t* text, std::size_t length) {
            DWORD written = 0;
            WriteConsoleW(h, text, static_cast<DWORD>(length), &written, nullptr);
        });
        // Text written earlier leaves through the old buffer first, which keeps the output in
        // order.
        route.stream.flush();
        route.stream.rdbuf(buffer);
    }
}

}  // namespace platix
