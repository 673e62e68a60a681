#include "copy/copy_loop.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>

#include "catalogue/drive_table.h"
#include "copy/copy_buffers.h"
#include "copy/image_format.h"
#include "shell/event_log.h"

namespace platix {
namespace {

constexpr std::int64_t kAdaptationPeriod = 10;  // blocks between two looks at the clock
constexpr std::int64_t kFastMs = 1000;          // ten blocks faster than this double the block size

bool SourceGone(std::uint32_t code) { return code == kErrorDevNotExist || code == kErrorFileNotFound; }

// Round to the nearest whole number, halves to the even neighbour.
std::int64_t RoundEven(double value) { return static_cast<std::int64_t>(std::nearbyint(value)); }

// The sector a byte offset falls on, rounded; 0 for an entry without a sector size.
std::int64_t RoundedSector(std::int64_t bytes, std::int64_t sectorSize) {
    if (sectorSize <= 0) return 0;
    return RoundEven(static_cast<double>(bytes) / static_cast<double>(sectorSize));
}

std::string Offset(std::int64_t position) { return FormatThousands(position); }

// State of one job.
struct Job {
    Job(const TDeviceTable& sourceEntry, const TDeviceTable& targetEntry, Handle source, Handle target)
        : sourceEntry(sourceEntry), targetEntry(targetEntry), source(source), target(target) {}

    const TDeviceTable& sourceEntry;
    const TDeviceTable& targetEntry;
    Handle source;
    Handle target;
    std::int64_t sectorSize = 0;
    std::int64_t position = 0;
    std::int64_t totalBytes = 0;
    // Bytes the source holds; less than totalBytes only when a raw file that ends
    // inside its last sector goes into a compressed image (the rest reads as zeros).
    std::int64_t sourceBytes = 0;
    std::int64_t blockSize = kInitialBlockSize;
    std::int64_t blockCounter = 0;
    std::int64_t lastCheckMs = 0;
    std::int64_t startMs = 0;
    bool abort = false;
    bool compressedSource = false;
    bool compressedTarget = false;
    bool nullTarget = false;
    std::string decimalSeparator;
    // Reused for every block so the texts cost no allocation.
    std::string percentText;
    std::string positionText;
};

void LogWriteFailure(AppState& app, const Job& job, std::string_view first, bool fullStop) {
    LogLine(app, first);
    LogLine(app, "无法写入目标, 正在中止...");
    if (job.targetEntry.IsFile)
        LogLine(app, fullStop ? "检查目标介质是否有足够的可用空间且可访问." : "检查目标介质是否有足够的可用空间且可访问");
}

std::string WriteErrorLine(std::int64_t position, std::uint32_t code) {
    return "发生写入错误, 在偏移 " + Offset(position) + "   (" + std::to_string(code) + ")";
}

// A compressed target starts a fresh image at offset 0, also on a second job with
// the same handle, then receives the header.
void StartImage(AppState& app, Job& job) {
    std::uint32_t code = kErrorSuccess;
    if (SeekTo(job.target, 0) != 0)
        code = LastError();
    else if (!TruncateDevice(job.target))
        code = LastError();
    else
        code = WriteImageHeader(job.target, job.sourceEntry);
    if (code == kErrorSuccess) return;
    LogLine(app, "写入错误: " + std::to_string(code));
    LogLine(app, "无法写入目标, 正在中止...");
    if (job.targetEntry.IsFile) LogLine(app, "检查目标介质是否有足够的可用空间且可访问");
    job.abort = true;
}

void Adapt(AppState& app, CopyFrontEnd& front, Job& job) {
    ++job.blockCounter;
    if (job.blockCounter % kAdaptationPeriod != 0) return;
    if (job.lastCheckMs == 0) {
        job.lastCheckMs = front.NowMs();
        return;
    }
    const std::int64_t reading = front.NowMs();
    const std::int64_t elapsed = reading - job.lastCheckMs;
    job.lastCheckMs = reading;
    if (elapsed < kFastMs) {
        job.blockSize = std::min(job.blockSize * 2, kMaxBlockSize);
        if (app.DebugMode) LogLine(app, "新块大小: " + FormatThousands(job.blockSize));
    }
}

void ShowProgress(CopyFrontEnd& front, Job& job) {
    const std::int64_t end = job.position + job.blockSize;
    const auto percent = static_cast<int>(
        RoundEven(static_cast<double>(end) / static_cast<double>(job.totalBytes) * 100.0));
    job.percentText.clear();
    job.percentText += std::to_string(std::min(percent, 100));
    job.percentText += "% 完成";
    job.positionText.clear();
    job.positionText += "当前扇区: ";
    job.positionText += FormatThousands(RoundedSector(end, job.sectorSize));
    front.ShowProgress(percent, job.percentText, job.positionText);
}

void ShowSpeed(CopyFrontEnd& front, const Job& job) {
    const std::int64_t elapsedMs = std::max<std::int64_t>(front.NowMs() - job.startMs, 0);
    if (elapsedMs <= 0) return;
    const double speed = static_cast<double>(job.position) / static_cast<double>(elapsedMs) / 1000.0;
    front.SpeedText = FormatSpeed(speed, job.decimalSeparator);
    front.ShowSpeed(front.SpeedText);
}

// Reads the block at `position` into `data`; false when the job must end.
bool ReadBlock(AppState& app, Job& job, CopyBuffers& buffers) {
    std::uint8_t* data = buffers.DataBuffer.get();
    if (job.compressedSource) {
        std::int64_t length = 0;
        if (ReadBlockRecord(app, job.source, buffers, length, job.totalBytes - job.position) != RecordOutcome::Restored)
            return false;
        job.blockSize = length;
        return true;
    }
    if (SeekTo(job.source, job.position) != job.position) {
        const std::uint32_t code = LastError();
        std::memset(data, 0, static_cast<std::size_t>(job.blockSize));
        LogLine(app, "源发生寻道错误, 在偏移 " + Offset(job.position) + "   (" + std::to_string(code) + ")");
        if (SourceGone(code)) {
            LogLine(app, "源被拔掉, 正在中止...");
            return false;
        }
        return true;  // written as zeros
    }
    const std::int64_t length = std::min(job.blockSize, job.sourceBytes - job.position);
    if (length < job.blockSize) std::memset(data + length, 0, static_cast<std::size_t>(job.blockSize - length));
    if (ReadDevice(job.source, data, length) != length) {
        const std::uint32_t code = LastError();
        std::memset(data, 0, static_cast<std::size_t>(job.blockSize));
        if (code != kErrorSuccess) {
            const std::int64_t lba = job.sectorSize > 0 ? job.position / job.sectorSize : 0;
            LogLine(app, "发生读取错误,在偏移 " + Offset(job.position) + ";  LBA " + FormatThousands(lba) + "   (" +
                             ErrorText(code) + ")");
        }
        if (SourceGone(code)) {
            LogLine(app, "源被拔掉, 正在中止...");
            return false;
        }
    }
    return true;
}

// Writes the current block; false when the job must end.
bool WriteBlock(AppState& app, Job& job, CopyBuffers& buffers) {
    const std::uint8_t* out = buffers.DataBuffer.get();
    std::int64_t length = job.blockSize;
    if (job.compressedTarget) {
        length = EncodeBlockRecord(buffers, job.blockSize);
        out = buffers.PackBuffer.get();
    }
    if (job.nullTarget) return true;
    if (!job.compressedTarget && SeekTo(job.target, job.position) != job.position) {
        const std::uint32_t code = LastError();
        LogWriteFailure(app, job,
                        "目标发生查找错误, 在偏移 " + Offset(job.position) + "   (" + std::to_string(code) + ")", true);
        return false;
    }
    if (WriteDevice(job.target, out, length) != length) {
        const std::uint32_t code = LastError();
        LogWriteFailure(app, job, WriteErrorLine(job.position, code), false);
        return false;
    }
    return true;
}

void RunBlocks(AppState& app, CopyFrontEnd& front, Job& job, CopyBuffers& buffers) {
    while (!job.abort && job.position < job.totalBytes && !app.StopRequested) {
        Adapt(app, front, job);
        if (job.position + job.blockSize > job.totalBytes) job.blockSize = job.totalBytes - job.position;
        ShowProgress(front, job);
        front.ProcessEvents();
        if (!ReadBlock(app, job, buffers) || !WriteBlock(app, job, buffers)) {
            job.abort = true;
            break;
        }
        job.position += job.blockSize;
        front.ShowPosition(job.position, job.totalBytes);
        ShowSpeed(front, job);
    }
    // Records beyond the size the header announces mean a damaged header: the
    // restored disk would silently lack their data.
    if (job.compressedSource && !job.abort && job.position == job.totalBytes &&
        !ImageEndsAfterLastBlock(app, job.source))
        job.abort = true;
}

// Gets what was written onto the device before the outcome is reported. A failure
// is reported as a write failure unless the job has already failed.
void FlushTarget(AppState& app, CopyFrontEnd& front, Job& job) {
    if (job.nullTarget) return;
    if (FlushDevice(job.target)) {
        if (job.position > 0) ShowSpeed(front, job);  // the average includes the flush
        return;
    }
    const std::uint32_t code = LastError();
    if (job.abort) return;
    LogWriteFailure(app, job, WriteErrorLine(job.position, code), false);
    job.abort = true;
}

}  // namespace

bool IsNullTargetName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? path : path.substr(slash + 1));
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return name == "null.img" || name == "null.imgc";
}

std::string FormatSpeed(double megabytesPerSecond, std::string_view decimalSeparator) {
    // Shortest exact decimal form first, then one decimal, halves away from zero.
    char text[400];
    const auto result = std::to_chars(text, text + sizeof text, megabytesPerSecond, std::chars_format::fixed);
    const std::string_view decimal(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t dot = decimal.find('.');
    const std::string_view whole = decimal.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : decimal.substr(dot + 1);

    std::string digits(whole);  // the value in tenths
    digits += fraction.empty() ? '0' : fraction[0];
    if (fraction.size() > 1 && fraction[1] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string out(digits, 0, digits.size() - 1);
    out += decimalSeparator;
    out += digits.back();
    out += " MB/s";
    return out;
}

CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front, Handle source, Handle target,
                       std::int64_t sourceSelection, std::int64_t targetSelection) {
    const TDeviceTable& sourceEntry = app.Catalogue.SourceTable[sourceSelection];
    const TDeviceTable& targetEntry = app.Catalogue.TargetTable[targetSelection];
    // A Stop left over from an earlier job does not cancel this one; a pending close does.
    app.StopRequested = app.CloseRequested;

    Job job(sourceEntry, targetEntry, source, target);
    job.sectorSize = sourceEntry.IdentifyData.SectorSize;
    std::exception_ptr failure;
    {
        std::optional<CopyBuffers> buffers;
        try {
            buffers.emplace();
            front.ProcessEvents();
            job.totalBytes = sourceEntry.IsFile ? sourceEntry.FileSize
                                                : sourceEntry.IdentifyData.LBA * sourceEntry.IdentifyData.SectorSize;
            job.compressedTarget = targetEntry.IsFile && IsCompressedImageName(targetEntry.FilePath);
            job.compressedSource = sourceEntry.IsFile && sourceEntry.IsCompressed;
            job.nullTarget = IsNullTargetName(targetEntry.FilePath);
            job.sourceBytes = job.totalBytes;
            // The image's header announces whole sectors, so it must hold them all.
            if (job.compressedTarget && sourceEntry.IsFile && !job.compressedSource)
                job.totalBytes = std::max(job.totalBytes, sourceEntry.IdentifyData.LBA * job.sectorSize);
            job.decimalSeparator = DecimalSeparator();
            job.percentText.reserve(64);
            job.positionText.reserve(96);
            job.blockSize = kInitialBlockSize;
            if (job.compressedTarget) StartImage(app, job);
            if (job.compressedSource && SeekTo(source, kImageHeaderSize) != kImageHeaderSize) {
                LogLine(app, "源在偏移量 0 处发生寻道错误: " + std::to_string(LastError()));
                LogLine(app, "正在中止...");
                job.abort = true;
            }
            job.startMs = front.NowMs();
            job.lastCheckMs = 0;
            job.position = 0;
            job.blockCounter = 0;
            RunBlocks(app, front, job, *buffers);
        } catch (...) {
            failure = std::current_exception();
            job.abort = true;
        }
    }  // the buffers are released here, on every way out

    FlushTarget(app, front, job);
    LogLine(app, "平均速度: " + front.SpeedText);
    CopyOutcome outcome;
    const std::string at =
        Offset(job.position) + "    LBA " + FormatThousands(RoundedSector(job.position, job.sectorSize));
    if (job.abort) {
        LogLine(app, "操作已终止, 在偏移 " + at);
        outcome = CopyOutcome::Terminated;
    } else if (app.StopRequested) {
        LogLine(app, "操作已取消, 在偏移 " + at);
        app.StopRequested = false;
        outcome = CopyOutcome::Cancelled;
    } else {
        front.SetProgressBar(100);
        LogLine(app, "任务完成.");
        outcome = CopyOutcome::Done;
    }
    if (failure) std::rethrow_exception(failure);
    return outcome;
}

CopyOutcome CopyBlocks(AppState& app, CopyFrontEnd& front) {
    return CopyBlocks(app, front, app.SourceHandle, app.TargetHandle, app.Catalogue.SourceSelection,
                      app.Catalogue.TargetSelection);
}

}  // namespace platix
