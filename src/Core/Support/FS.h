#pragma once

#include <QList>
#include <QUrl>

#include <algorithm>
#include <unordered_map>
#include <sys/stat.h>

// File-system reads shared by the scanners and removers. Never writes, never
// follows symbolic links, never reports an error: what cannot be read counts
// as absent or as zero. Sizes are allocated sizes (st_blocks * 512).
namespace Nimbral::FS {

// The immediate entries of a folder in listing order, symbolic links left out;
// names starting with "." are left out too when `skipsHidden` is true.
QList<QUrl> children(const QUrl &folder, bool skipsHidden = false);
// The immediate entries of a folder in listing order, symbolic links
// included (as themselves, never followed).
QList<QUrl> entries(const QUrl &folder);
// The immediate entries that are folders (hidden ones included), links left out.
QList<QUrl> childDirectories(const QUrl &folder);
// One look at the entry `name` of the open folder `dirFd` ("" for the folder
// itself), not followed and never setting off an automount: its stat and its
// mount (0 where the kernel does not say). False when it cannot be read.
bool lookAt(int dirFd, const char *name, struct stat &st, quint64 &mountId);

// The measure of what a removal gives back. A file counts the blocks it
// holds, once, and only when every one of its names goes; nothing behind a
// mount point (a bind mount of the same file system included) counts, as the
// remover never goes there.

// A file with several names of which an item holds only some: it leaves the
// disk only if the rest go in the same removal.
struct SharedFile {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 bytes = 0;
    quint64 links = 0;       // its names on the disk
    quint64 namesInside = 0; // of them, the ones the item holds
    friend bool operator==(const SharedFile &, const SharedFile &) = default;
};

// What leaves the disk with one item: `size` when it goes alone, plus the
// files it shares with names elsewhere.
struct Footprint {
    qint64 size = 0;
    QList<SharedFile> shared;
    // Chosen alone it frees nothing: what it holds stays under other names.
    bool keptByOtherNames() const { return size == 0 && !shared.isEmpty(); }
};

// How a file of several names counts.
enum class SeveralNames {
    withAllNames, // a removal: once, when every name goes with it
    never,        // a shred: the eraser never overwrites one (its other names would lose their content)
};

// The footprint of a file or folder; empty for a symbolic link, a mount
// point or anything unreadable. With `SeveralNames::never` no file of
// several names is in `size`: each is in `shared`, and such footprints are
// summed, never put `together`.
Footprint footprint(const QUrl &url, SeveralNames rule = SeveralNames::withAllNames);

// What leaves the disk with the item alone (footprint(url).size).
qint64 size(const QUrl &url);

// Several items going in one removal as one: their own sizes, and a shared
// file once, in `size` when all its names are among them, else still shared.
// Any record with `size` (what it frees alone) and `shared` fits.
template <typename Item>
Footprint together(const QList<Item> &items)
{
    Footprint out;
    std::unordered_map<quint64, std::unordered_map<quint64, SharedFile>> met;
    for (const Item &item : items) {
        out.size += item.size;
        for (const SharedFile &file : item.shared) {
            SharedFile &m = met[file.device][file.inode];
            const quint64 names = m.namesInside + file.namesInside;
            m = file;
            m.namesInside = names;
        }
    }
    for (const auto &[device, files] : met) {
        for (const auto &[inode, file] : files) {
            if (file.namesInside >= file.links)
                out.size += file.bytes;
            else
                out.shared.append(file);
        }
    }
    out.size = std::max<qint64>(0, out.size);
    return out;
}

// What leaves the disk when all the items go in one removal.
template <typename Item>
qint64 freedTogether(const QList<Item> &items)
{
    return together(items).size;
}

// The footprint of items known by their URLs going together, each measured
// now; an item named twice, or lying inside another of them, counts once.
Footprint footprint(const QList<QUrl> &urls);

// What leaves the disk when they go: footprint(urls).size.
qint64 freedBy(const QList<QUrl> &urls);

} // namespace Nimbral::FS
