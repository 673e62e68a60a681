// The few texts of platix-cli that name things of the system it runs on: how disks
// are named and how a program gets the rights raw disks need.
#pragma once

namespace platix::cli {

#ifdef _WIN32
inline constexpr const char* kDiskNamesText = "\\\\.\\PhysicalDriveN 路径或 list 中的编号";
inline constexpr const char* kNoDiskHint =
    "没有可以打开的磁盘. 请以管理员身份运行: 右键单击 \"命令提示符\" 或 \"Windows PowerShell\", "
    "选择 \"以管理员身份运行\", 然后再运行 platix-cli list\n";
inline constexpr const char* kNeedsRightsHint =
    "请以管理员身份运行: 右键单击 \"命令提示符\" 或 \"Windows PowerShell\", 选择 \"以管理员身份运行\".";
#else
inline constexpr const char* kDiskNamesText = "/dev 路径或 list 中的编号";
inline constexpr const char* kNoDiskHint = "没有可以打开的磁盘. 请以管理员 (root) 权限运行, 例如: sudo platix-cli list\n";
inline constexpr const char* kNeedsRightsHint = "请以管理员 (root) 权限运行, 例如: sudo platix-cli ...";
#endif

}  // namespace platix::cli
