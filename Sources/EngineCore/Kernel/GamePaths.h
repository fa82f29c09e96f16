#pragma once

#include "EngineCore/Kernel/Origin.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class File;

// The whole rule for names and URLs that a game gives and that the player turns into paths or
// hands to the desktop. A game is untrusted content: whatever its scripts name, the player only
// reads, writes, lists and removes inside its own folders (the data folder, which is the
// player's home, and the cache folder), and only opens web and mail links.
//
//   cache names       relative, no ".." step, no scheme ("file://"), no control character; the
//                     cache stores each under a name of its own inside the cache folder
//   plain file names  one path step (environment saves, player files, pixel-map textures)
//   local sources     a complete cache entry taken from a local file: inside the player's folders
//   local sends       "file://" destinations: inside the game's send folder, none when unset
//   listings          findFiles and findDirectories: inside the player's folders
//   opened URLs       http, https and mailto only
//   the player's own  its configuration, its log, its achievements and cloud store in the data
//                     folder: never read by a name a game gives, whatever the route
//   launched packs    a pack or configuration a game launches: an http or https URL (whose
//                     requests obey the address rule) or a local file inside the player's folders
//                     that is not one of the player's own
//
// Every check resolves symbolic links of the parts that exist before it compares; the last
// step of a file the player writes for a game is opened without following a link.
class GamePaths {
public:
    // "scheme:" at the start: a letter, then letters, digits, '+', '-' or '.', then ':'.
    static bool HasScheme(const String& name);
    static bool HasControlCharacter(const String& name);

    // A name the cache may hold: see above. Logs nothing.
    static bool IsCacheName(const String& name);
    // One path step: not empty, not "." or "..", no separator, no control character.
    static bool IsPlainFileName(const String& name);

    // True when the path, symbolic links followed, is the folder itself or lies below it.
    static bool IsInside(const String& folder, const String& path);
    // Inside the data folder or the cache folder.
    static bool IsInPlayerFolders(const String& path);
    // A file the player keeps for itself in the data folder (its configuration, its log, its
    // achievements, its cloud store, and files being replaced beside them), symbolic links
    // followed. Whatever else lies in the player's folders is the game's to read.
    static bool IsPlayerOwnFile(const String& path);
    // A path a game may read, or have a reader of the player's open (a cache entry's source, a
    // launched pack or configuration, a movie): inside the player's folders and not one of the
    // player's own.
    static bool IsGameReadable(const String& path);
    // A local file a cache entry may take as its content: an existing regular file inside the
    // player's folders that is not one of the player's own ("file://" removed first). False,
    // with a log line, otherwise.
    static bool IsAllowedLocalSource(const String& path);

    // An opened file a game may read by name: it came from the game's packs, the file manager
    // or the cache, or from a disk file inside the player's folders that is not one of the
    // player's own (a name the engine also tries relative to the working folder must not reach
    // files there).
    static bool IsFromGame(const File& file);

    // Opens a file for reading by a name that `origin` gave (File::OpenForLoad): the packs, the
    // file manager and the cache, then the disk. A game's name reaches the disk only through
    // ReadGameFile, and keeps the file only when IsFromGame allows it; otherwise the file is
    // closed and the result is false.
    static bool OpenForLoad(Origin origin, File& file, const String& name, bool binary, const char* separators = "",
                            bool skipLeadingSeparators = false);
    // Reads a whole disk file a game named, judged before anything is opened: refused by its
    // text alone when it lies outside the player's folders (as fast whether or not it exists),
    // then with its links resolved (IsGameReadable); only a regular file is opened, without
    // blocking and without following a link, and kept only when it is the file judged. A
    // refusal reads as a missing file. OpenForLoad reads a game's names through it.
    static bool ReadGameFile(const String& path, Buffer& data);

    // The folder a listing may read: relative folders are taken under the data folder; the
    // result is empty (with a log line) for a folder outside the player's folders.
    static String ListingFolder(const String& directory);

    // The file a "file://" send writes: a relative path is taken under the send folder, an
    // absolute one must lie inside it; no ".." step, no control character. Empty (with a log
    // line) when refused or when no send folder is set.
    static String LocalSendPath(const String& sendFolder, const String& destination);

    // A pack or a configuration that a launch names, and every later opening of it (the pack's
    // status and local path, the network environment): the player's own names pass; a game's
    // must be an http or https URL whose host the address rule allows (AddressRule::RefusesURL)
    // or a local file ("file://" or a path) inside the player's folders that is not one of the
    // player's own (IsPlayerOwnFile). False, with one log line, otherwise.
    static bool IsLaunchable(Origin origin, const String& uri);
    // An http or https URL: the pack or configuration is fetched, not read in place.
    static bool IsRemoteLaunch(const String& uri);

    // Only http, https and mailto are handed to the desktop, and no mailto that asks for an
    // attachment ("attach", "attachment"); others log a refusal.
    static bool IsOpenableURL(const String& url);

    // Whether writing `bytes` at `path` leaves its disk the game's reserve of free space.
    static bool HasDiskRoom(const String& path, u64 bytes);
    // Writes the whole buffer, creating or truncating the file; a symbolic link as the last
    // step is refused, not followed. Every write a game causes goes through here, so a write
    // that would leave the disk less than the reserve is refused (logged), the file untouched.
    static bool WriteWithoutFollowingLinks(const String& path, const Buffer& data);
    // Reads the whole file; a symbolic link as the last step is refused.
    static bool ReadWithoutFollowingLinks(const String& path, Buffer& data);
};

} // namespace Corvane::EngineCore
