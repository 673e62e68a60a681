/*
 * Words a TableFailure for the user: FailureText picks the sentence by Fault and passes on only
 * the fields that fault fills, while SystemMessage turns the error code into text.
 */
#include "table/table_texts.h"

#include "device/device_io.h"

namespace platix::table_texts {

std::string FirstSectorUnreadable(std::uint32_t code) { return "无法读取磁盘的第一个扇区: " + SystemMessage(code); }

std::string TableUnwritable(std::int64_t offset, std::uint32_t code) {
    return "无法在偏移 " + std::to_string(offset) + " 处写入分区表: " + SystemMessage(code);
}

std::string TableTooLarge(std::int64_t needed, std::int64_t available) {
    return "分区表需要 " + std::to_string(needed) + " 字节, 磁盘只有 " + std::to_string(available) + " 字节";
}

std::string FailureText(const TableFailure& failure) {
    switch (failure.Fault) {
    case TableFault::None: break;
    case TableFault::FirstSectorUnreadable: return FirstSectorUnreadable(failure.Code);
    case TableFault::Unwritable: return TableUnwritable(failure.Offset, failure.Code);
    case TableFault::TooLarge: return TableTooLarge(failure.Needed, failure.Available);
    }
    // Reached for None; without a default case, compilers can warn about an enumerator not handled
    // above.
    return "";
}

}  // namespace platix::table_texts
