// Text for a Windows console as the console wants it: UTF-16 through WriteConsoleW.
// The C runtime's byte output reaches a console through its code page, which
// garbles the program's UTF-8 on many systems even after SetConsoleOutputCP.
#pragma once

#include <cstddef>
#include <functional>
#include <streambuf>
#include <string>

namespace platix {

// A stream buffer that collects UTF-8 and hands it on as UTF-16 at every line end,
// carriage return and flush. A character split between two writes is held back
// until it is complete; bytes that are no UTF-8 become U+FFFD.
class ConsoleStreamBuf final : public std::streambuf {
public:
    using Writer = std::function<void(const wchar_t* text, std::size_t length)>;
    explicit ConsoleStreamBuf(Writer writer) : writer_(std::move(writer)) {}
    ~ConsoleStreamBuf() override { Pass(true); }

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;

private:
    // Converts and writes what is complete; with `all`, also an incomplete tail.
    void Pass(bool all);

    Writer writer_;
    std::string pending_;
    std::wstring wide_;  // kept between writes
};

// Standard output and error, where each is a console, from now on go through a
// ConsoleStreamBuf to WriteConsoleW; redirected streams keep their bytes.
void RouteConsoleStreams();

}  // namespace platix
