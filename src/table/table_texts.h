// Every text the partition-table code gives for a failure, in one place: the
// reader and the rewriter say what failed with numbers and codes, these make the
// words.
#pragma once

#include <cstdint>
#include <string>

#include "table/disk_table.h"

namespace platix::table_texts {

// The disk's first sector could not be read; `code` is the system's error code.
std::string FirstSectorUnreadable(std::uint32_t code);
// A write of the table at `offset` failed.
std::string TableUnwritable(std::int64_t offset, std::uint32_t code);
// The table needs `needed` bytes of a disk that has `available`.
std::string TableTooLarge(std::int64_t needed, std::int64_t available);
// A reader's or rewriter's failure as one of the above; "" for TableFault::None.
std::string FailureText(const TableFailure& failure);

}  // namespace platix::table_texts
