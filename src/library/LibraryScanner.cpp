// Library scan: one walk of the folder tree, pairing MP3 and CDG files by folder and stem.
#include "library/LibraryScanner.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#if defined(__unix__) || defined(__APPLE__)
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace tavorn::library {

namespace {

constexpr std::uint64_t kProgressInterval = 128;
constexpr std::size_t kInitialPairSlots = 1024;
constexpr std::uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;
constexpr std::string_view kArtistTitleSeparator = " - ";

// ASCII-only case folding: bytes outside A-Z are left alone, so UTF-8 names keep their other letters.
void lowerAscii(std::string& text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

// True when the native text is already its own lexically normal form: no empty, "." or ".." element
// apart from the root's slash and a trailing slash. Most walked paths are, and skip the rebuild.
bool isLexicallyNormal(std::string_view text) {
    if (text.empty())
        return true;
    std::size_t begin = text.front() == '/' ? 1 : 0;
    if (begin == 1 && text.size() > 1 && text[1] == '/')
        return false;
    while (begin < text.size()) {
        std::size_t end = text.find('/', begin);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view element = text.substr(begin, end - begin);
        if (element.empty() || element == "." || element == "..")
            return false;
        begin = end + 1;
    }
    return true;
}

// The lexically normal generic form, ASCII lower-cased: the text that keys and identifiers are made of.
std::string foldedGeneric(const std::filesystem::path& path) {
    std::string text =
        isLexicallyNormal(path.native()) ? path.generic_string() : path.lexically_normal().generic_string();
    lowerAscii(text);
    return text;
}

void splitArtistTitle(std::string_view stem, std::string& artist, std::string& title) {
    const std::size_t at = stem.find(kArtistTitleSeparator);
    if (at == std::string_view::npos) {
        artist.clear();
        title.assign(stem);
        return;
    }
    artist.assign(stem.substr(0, at));
    title.assign(stem.substr(at + kArtistTitleSeparator.size()));
}

// 64-bit FNV-1a over ASCII-folded bytes.
struct FoldedHash {
    std::uint64_t value = kFnvOffsetBasis;
    void add(std::string_view text) {
        for (char c : text) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
            value ^= static_cast<unsigned char>(c);
            value *= kFnvPrime;
        }
    }
    // A path's lexically normal generic form, without building it when the walked text already is one.
    void addPath(const std::filesystem::path& path) {
        if (std::filesystem::path::preferred_separator == '/' && isLexicallyNormal(path.native())) {
            add(path.native());
        } else {
            add(path.lexically_normal().generic_string());
        }
    }
    std::string hex() const {
        static constexpr char kHexDigits[] = "0123456789abcdef";
        std::string id(16, '0');
        std::uint64_t rest = value;
        for (int i = 15; i >= 0; --i) {
            id[static_cast<std::size_t>(i)] = kHexDigits[rest & 0xF];
            rest >>= 4;
        }
        return id;
    }
};

// Stable storage for the texts a scan keeps (folder prefixes, file names, folded stems): a few large
// blocks instead of one allocation per text.
class TextArena {
public:
    std::string_view store(std::string_view text) {
        if (blocks.empty() || text.size() > capacity - used) {
            capacity = std::max(kBlockSize, text.size());
            blocks.push_back(std::make_unique_for_overwrite<char[]>(capacity));
            used = 0;
        }
        char* at = blocks.back().get() + used;
        std::copy(text.begin(), text.end(), at);
        used += text.size();
        return {at, text.size()};
    }

private:
    static constexpr std::size_t kBlockSize = 64 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::size_t capacity = 0;
    std::size_t used = 0;
};

enum class SongFileKind { None, Mp3, Cdg };

// The kind of a file name by its extension: from the last dot on, a leading dot alone being no extension.
SongFileKind kindOf(std::string_view fileName, std::size_t& stemLength) {
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || fileName.size() - dot != 4)
        return SongFileKind::None;
    char ext[3];
    for (int i = 0; i < 3; ++i) {
        char c = fileName[dot + 1 + i];
        ext[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    stemLength = dot;
    if (ext[0] == 'm' && ext[1] == 'p' && ext[2] == '3')
        return SongFileKind::Mp3;
    if (ext[0] == 'c' && ext[1] == 'd' && ext[2] == 'g')
        return SongFileKind::Cdg;
    return SongFileKind::None;
}

// A walked file: its folder (an index into the scan's list of folder prefixes) and its name.
struct FileRef {
    std::uint32_t folder = 0;
    std::string_view name;
};

// One pairing key (folded parent folder and folded stem) with its two slots.
struct PairRecord {
    std::uint32_t folderKey = 0;
    std::string_view stemKey;
    FileRef mp3;
    FileRef cdg;
    bool complete() const { return !mp3.name.empty() && !cdg.name.empty(); }
};

// Pairing keys to records: open addressing over a contiguous record list, so that a scan costs no
// allocation per key and touches little memory.
class PairTable {
public:
    explicit PairTable(TextArena& text) : text(text), slots(kInitialPairSlots, 0) {}

    // The record for the key, added with two empty slots when the key is new.
    PairRecord& find(std::uint32_t folderKey, std::string_view stemKey) {
        if ((records.size() + 1) * 2 > slots.size())
            grow();
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = hashOf(folderKey, stemKey) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) {
                records.push_back(PairRecord{folderKey, text.store(stemKey), {}, {}});
                slots[at] = static_cast<std::uint32_t>(records.size());
                return records.back();
            }
            PairRecord& record = records[slots[at] - 1];
            if (record.folderKey == folderKey && record.stemKey == stemKey)
                return record;
        }
    }
    const std::vector<PairRecord>& all() const { return records; }

private:
    static std::size_t hashOf(std::uint32_t folderKey, std::string_view stemKey) {
        return std::hash<std::string_view>{}(stemKey) ^ (std::size_t{folderKey} * 0x9e3779b97f4a7c15ULL);
    }
    void grow() {
        std::vector<std::uint32_t> wider(slots.size() * 2, 0);
        const std::size_t mask = wider.size() - 1;
        for (std::size_t index = 0; index < records.size(); ++index) {
            std::size_t at = hashOf(records[index].folderKey, records[index].stemKey) & mask;
            while (wider[at] != 0)
                at = (at + 1) & mask;
            wider[at] = static_cast<std::uint32_t>(index + 1);
        }
        slots = std::move(wider);
    }

    TextArena& text;
    std::vector<PairRecord> records;
    std::vector<std::uint32_t> slots; // 0: empty, otherwise index into records plus one
};

// A complete pair with its sort keys, before it becomes a Song.
struct SongDraft {
    std::string_view artist;
    std::string_view title;
    FileRef mp3;
    FileRef cdg;
};

#if defined(__unix__) || defined(__APPLE__)

// Closes every folder still open when the walk ends, also when the visitor throws.
struct OpenFolders {
    struct Level {
        DIR* dir;
        std::size_t prefixLength; // length of the folder's path with its trailing '/'
    };
    std::vector<Level> levels;
    ~OpenFolders() {
        for (const Level& level : levels)
            ::closedir(level.dir);
    }
};

// Calls visit with the path of every regular file below root (links to files included), folders first
// entered in listing order. Links to folders are not entered. Folders that deny permission are skipped
// with their contents; a root that cannot be opened otherwise gives an empty walk, and any other error
// ends the walk where it happened. Paths are root joined with the names below it, as path's operator/
// would join them. Built on readdir because it costs a fraction of the standard iterator, which
// allocates a parsed path per entry.
template <class Visit>
void walkRegularFiles(const std::filesystem::path& root, Visit&& visit) {
    std::string path = root.native();
    DIR* top = ::opendir(path.c_str());
    if (top == nullptr)
        return;
    OpenFolders open;
    if (path.back() != '/')
        path.push_back('/');
    open.levels.push_back({top, path.size()});
    while (!open.levels.empty()) {
        const OpenFolders::Level level = open.levels.back();
        errno = 0;
        const dirent* entry = ::readdir(level.dir);
        if (entry == nullptr) {
            if (errno != 0)
                return;
            ::closedir(level.dir);
            open.levels.pop_back();
            continue;
        }
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        path.resize(level.prefixLength);
        path.append(name);

        // The listed type decides, except for links and unknown types, which cost a status query.
        bool regular = false;
        bool folder = false;
        struct stat info;
        switch (entry->d_type) {
        case DT_REG:
            regular = true;
            break;
        case DT_DIR:
            folder = true;
            break;
        case DT_LNK:
            regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
            break;
        case DT_UNKNOWN:
            if (::lstat(path.c_str(), &info) != 0)
                break;
            if (S_ISLNK(info.st_mode))
                regular = ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
            else if (S_ISDIR(info.st_mode))
                folder = true;
            else
                regular = S_ISREG(info.st_mode);
            break;
        default:
            break;
        }
        if (folder) {
            DIR* sub = ::opendir(path.c_str());
            if (sub == nullptr) {
                if (errno == EACCES || errno == EPERM)
                    continue;
                return;
            }
            path.push_back('/');
            open.levels.push_back({sub, path.size()});
        } else if (regular) {
            visit(path);
        }
    }
}

#else

// Elsewhere the standard iterator does the same walk; paths are taken in generic form, since the pairing
// reads '/' as the separator.
template <class Visit>
void walkRegularFiles(const std::filesystem::path& root, Visit&& visit) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && !typeError)
            visit(it->path().generic_string());
    }
}

#endif

} // namespace

std::string songLabel(const Song& song) {
    if (song.artist.empty())
        return song.title;
    return song.artist + std::string(kArtistTitleSeparator) + song.title;
}

std::vector<Song> LibraryScanner::scan(const std::filesystem::path& root, ScanProgress progress) const {
    namespace fs = std::filesystem;
    std::vector<Song> songs;
    if (root.empty())
        return songs;
    // Throws only when the status cannot be determined; a missing root reads as not_found.
    if (fs::status(root).type() == fs::file_type::not_found)
        return songs;

    TextArena text;
    PairTable pairs(text);
    std::uint64_t filesChecked = 0;
    std::uint64_t pairsFound = 0;

    // Folder prefixes (native, with the trailing '/') in the order the walk entered them, and the folded
    // parent keys that pair files across folders whose names differ only in ASCII case.
    std::vector<std::string_view> folders;
    std::unordered_map<std::string, std::uint32_t> folderKeys;
    std::uint32_t currentFolder = 0;
    std::uint32_t currentFolderKey = 0;
    std::string key;

    walkRegularFiles(root, [&](const std::string& native) {
        ++filesChecked;
        if (progress && filesChecked % kProgressInterval == 0)
            progress(filesChecked, pairsFound);

        const std::size_t slash = native.rfind('/');
        const std::size_t nameBegin = slash == std::string::npos ? 0 : slash + 1;
        const std::string_view fileName = std::string_view(native).substr(nameBegin);
        std::size_t stemLength = 0;
        const SongFileKind kind = kindOf(fileName, stemLength);
        if (kind == SongFileKind::None)
            return;

        // Entries of one folder mostly arrive together, so the previous entry's folder is tried first.
        const std::string_view prefix = std::string_view(native).substr(0, nameBegin);
        if (folders.empty() || folders[currentFolder] != prefix) {
            folders.push_back(text.store(prefix));
            currentFolder = static_cast<std::uint32_t>(folders.size() - 1);
            const auto [at, added] = folderKeys.try_emplace(foldedGeneric(fs::path(native).parent_path()),
                                                            static_cast<std::uint32_t>(folderKeys.size()));
            currentFolderKey = at->second;
        }
        key.assign(fileName.substr(0, stemLength));
        lowerAscii(key);

        PairRecord& record = pairs.find(currentFolderKey, key);
        const bool wasComplete = record.complete();
        (kind == SongFileKind::Mp3 ? record.mp3 : record.cdg) = FileRef{currentFolder, text.store(fileName)};
        if (!wasComplete && record.complete())
            ++pairsFound;
    });

    if (progress)
        progress(filesChecked, pairsFound);

    const auto fullText = [&](const FileRef& file) {
        std::string path;
        path.reserve(folders[file.folder].size() + file.name.size());
        path.append(folders[file.folder]).append(file.name);
        return path;
    };

    // Sorted as light views first, so that each Song is built once, in its final place. The third key is
    // the MP3 path's text, its generic form where '/' is the separator.
    std::vector<SongDraft> drafts;
    drafts.reserve(pairsFound);
    for (const PairRecord& record : pairs.all()) {
        if (!record.complete())
            continue;
        const std::string_view stem = record.mp3.name.substr(0, record.mp3.name.rfind('.'));
        const std::size_t at = stem.find(kArtistTitleSeparator);
        if (at == std::string_view::npos) {
            drafts.push_back({{}, stem, record.mp3, record.cdg});
        } else {
            drafts.push_back(
                {stem.substr(0, at), stem.substr(at + kArtistTitleSeparator.size()), record.mp3, record.cdg});
        }
    }
    std::sort(drafts.begin(), drafts.end(), [&](const SongDraft& a, const SongDraft& b) {
        if (int c = a.artist.compare(b.artist); c != 0)
            return c < 0;
        if (int c = a.title.compare(b.title); c != 0)
            return c < 0;
        return fullText(a.mp3) < fullText(b.mp3);
    });

    songs.reserve(drafts.size());
    for (const SongDraft& draft : drafts) {
        Song& song = songs.emplace_back();
        song.artist.assign(draft.artist);
        song.title.assign(draft.title);
        song.mp3Path = fullText(draft.mp3);
        song.cdgPath = fullText(draft.cdg);
        song.id = makeId(song.mp3Path, song.cdgPath);
    }
    return songs;
}

std::string LibraryScanner::makeId(const std::filesystem::path& mp3Path, const std::filesystem::path& cdgPath) {
    FoldedHash hash;
    hash.addPath(mp3Path);
    hash.add("\n");
    hash.addPath(cdgPath);
    return hash.hex();
}

void LibraryScanner::inferArtistTitle(const std::filesystem::path& mp3Path, std::string& artist, std::string& title) {
    splitArtistTitle(mp3Path.stem().native(), artist, title);
}

} // namespace tavorn::library
