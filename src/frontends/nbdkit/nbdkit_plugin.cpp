// The nbdkit plugin: `nbdkit platix file=IMAGE` serves the disk a compressed image
// holds, read-only, through the core's ImageReader. All connections share one
// reader (and its cache); requests run in parallel.
#define NBDKIT_API_VERSION 2
#define THREAD_MODEL NBDKIT_THREAD_MODEL_PARALLEL
#include <nbdkit-plugin.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "image/image_reader.h"
#include "image/image_texts.h"

namespace {

struct Served {
    std::string path;
    std::unique_ptr<platix::ImageReader> reader;
};

// Never destroyed at exit: nbdkit may end the process without unloading the
// plugin, after the device layer's own statics are gone; unload closes the image.
Served& State() {
    static Served* served = new Served;
    return *served;
}

int Config(const char* key, const char* value) {
    if (std::string(key) != "file") {
        nbdkit_error("unknown parameter '%s'", key);
        return -1;
    }
    char* path = nbdkit_realpath(value);
    if (path == nullptr) return -1;
    State().path = path;
    free(path);
    return 0;
}

// The image is opened once, before the first connection, so that a file that is
// no image stops nbdkit at its start.
int ConfigComplete() {
    if (State().path.empty()) {
        nbdkit_error("file=IMAGE is required");
        return -1;
    }
    platix::ImageReader::OpenFailure failure = platix::ImageReader::OpenFailure::None;
    State().reader = platix::ImageReader::Open(State().path, failure);
    if (!State().reader) {
        nbdkit_error("%s", platix::ImageOpenText(failure, State().path).c_str());
        return -1;
    }
    return 0;
}

void* Open(int /*readonly*/) { return State().reader.get(); }

int64_t GetSize(void* handle) { return static_cast<platix::ImageReader*>(handle)->Size(); }

int CanMultiConn(void*) { return 1; }  // read-only: every connection sees the same bytes
int CanExtents(void*) { return 1; }

int Pread(void* handle, void* buffer, uint32_t count, uint64_t offset, uint32_t /*flags*/) {
    auto* reader = static_cast<platix::ImageReader*>(handle);
    if (reader->Read(static_cast<std::uint8_t*>(buffer), count, static_cast<std::int64_t>(offset))) return 0;
    nbdkit_error("damaged or unreadable record in %llu bytes at offset %llu",
                 static_cast<unsigned long long>(count), static_cast<unsigned long long>(offset));
    nbdkit_set_error(EIO);
    return -1;
}

// Zero records are holes that read as zeros; everything else is data.
int Extents(void* handle, uint32_t count, uint64_t offset, uint32_t /*flags*/, struct nbdkit_extents* extents) {
    auto* reader = static_cast<platix::ImageReader*>(handle);
    for (const auto& e : reader->Extents(static_cast<std::int64_t>(offset), count)) {
        const uint32_t type = e.Zeros ? NBDKIT_EXTENT_HOLE | NBDKIT_EXTENT_ZERO : 0;
        if (nbdkit_add_extent(extents, static_cast<uint64_t>(e.Offset), static_cast<uint64_t>(e.Length), type) == -1)
            return -1;
    }
    return 0;
}

void Unload() { State().reader.reset(); }

nbdkit_plugin MakePlugin() {
    nbdkit_plugin p{};
    p.name = "platix";
    p.longname = "Platix compressed disk image (.imgc)";
    p.version = "1.20";
    p.description = "serves the disk a compressed image holds, read-only";
    p.unload = Unload;
    p.config = Config;
    p.config_complete = ConfigComplete;
    p.config_help = "file=<IMAGE>     (required) the compressed image (.imgc) to serve";
    p.magic_config_key = "file";
    p.open = Open;
    p.get_size = GetSize;
    p.can_multi_conn = CanMultiConn;
    p.can_extents = CanExtents;
    p.pread = Pread;
    p.extents = Extents;
    return p;
}

nbdkit_plugin plugin = MakePlugin();

}  // namespace

NBDKIT_REGISTER_PLUGIN(plugin)
