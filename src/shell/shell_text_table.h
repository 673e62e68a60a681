// The texts the shell makes itself, by id: the desktop program's usage, the
// reasons a disk or image name cannot be used, the steps of mounting an image, and
// the words of the desktop flows that both desktop programs show.
// The words live in one table (shell_text_table.cpp), so they can be reviewed
// together and a second language can stand beside them.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platix {

enum class ShellText {
    // The desktop program's --help.
    DesktopUsage,
    // Why a disk or image name given by the user cannot be used.
    DiskNeedsRights,
    DiskMissing,
    DiskCannotOpen,
    DiskIsPartition,
    NotADisk,
    DiskUnusable,
    FileMissing,
    FileCannotOpen,
    FileUnreadable,
    // Mounting an image and taking the mount down again.
    ToolNotRun,
    ToolExitCode,
    CannotUnmount,
    CannotDropPartitions,
    CannotDetachLoop,
    LoopStillInUse,
    ServerNotEnded,
    PluginNotLoaded,
    ServerTooSlow,
    ServerFailed,
    FileSystemUnknown,
    SwapPartition,
    MountPointExists,
    NoPartitionNode,
    CannotMakeFolder,
    KernelLacksFileSystem,
    CannotMount,
    CannotMakeLoop,
    CannotOpenDevice,
    NoPartitionTable,
    ImageAlreadyMounted,
    CannotWriteState,
    NothingToMount,
    CleanUpFailed,
    NoImageMounted,
    // The desktop program's start.
    WindowsTooOld,
    ErrorTitle,
    SetupApiMissing,
    SourceDialogTitle,
    TargetDialogTitle,
    // The source and target dialogs.
    FileRowName,
    FileRowHint,
    CannotCreateFile,
    TargetIsSourceFile,
    CannotCreateFileCode,
    FileErrorCaption,
    FileErrorText,
    EmptyDeviceText,
    EmptyDeviceCaption,
    NoFileCaption,
    NoSourceFileText,
    NoTargetFileText,
    TargetTooSmallCaption,
    OtherSectorSizeCaption,
    // The main window and its copy job.
    ReplaceFileTitle,
    ReplaceFileInstruction,
    ReplaceFileQuestion,
    CheckImageLine,
    VolumeBusyTitle,
    TargetBusyInstruction,
    SourceBusyInstruction,
    SomeVolumeBusy,
    VolumeBusy,
    OpenFailedInstruction,
    // The progress lines, put together without allocating: a number goes after
    //   the prefix or before the suffix.
    PercentDoneSuffix,
    CurrentSectorPrefix,
    // The words of the windows both desktop programs build: captions, buttons,
    //   columns, check boxes.
    AboutCaption,
    CloseButton,
    TermsCaption,
    AcceptButton,
    DeclineButton,
    OkButton,
    YesButton,
    NoButton,
    CancelButton,
    RetryButton,
    ColumnBus,
    ColumnModel,
    ColumnFirmware,
    ColumnSerial,
    ColumnLba,
    ColumnCapacity,
    DiskManagementLink,
    ContinueButton,
    BackButton,
    ChooseSourcePrompt,
    ChooseTargetPrompt,
    SourceLabel,
    TargetLabel,
    CopyTab,
    ProgressGroup,
    ExactLevelBox,
    StopButton,
    StartButton,
    VerifyBox,
    AllSectorsBox,
    GrowLastBox,
    SkipDamageBox,
    SkipDamageTip,
    Count_
};

inline constexpr std::size_t kShellTextCount = static_cast<std::size_t>(ShellText::Count_);

// The text of `id` as it stands.
const char* Text(ShellText id);
// The text of `id` with {1}, {2}, ... replaced by `values` in that order.
std::string Text(ShellText id, std::initializer_list<std::string_view> values);

}  // namespace platix
