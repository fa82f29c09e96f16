// k7zpack [OPTIONS] OUT.zpq FOLDER
// Packs every regular file under FOLDER, named by its path relative to FOLDER with "/".

#include "PackWriter.h"
#include "PluginSigner.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Turns a folder into one pack: main parses the command line into a Command, settles the
// compression, lists the files and reads them into memory, signs the plug-in manifests when a key
// was given, then passes the bytes to PackWriter and writes the result. Signing has to sit between
// reading and AddFile, because it rewrites manifests in the in-memory list whose bytes are then
// moved away. The exit code is 2 for a wrong command line, 1 for a failure during the work, and 0
// for success or help. ParseArguments hands its message back to main, while the other steps print
// their own.
constexpr const char* kUsage = "usage: k7zpack [OPTIONS] OUT.zpq FOLDER\n";

constexpr const char* kHelp =
    "Packs every regular file under FOLDER into the pack OUT.zpq, each named by its path\n"
    "relative to FOLDER with \"/\" separators. Missing folders of OUT.zpq are created.\n"
    "\n"
    "options:\n"
    "  --version N          pack format version, 0 to 15 (default 6; 2 with --compression nrv2b)\n"
    "  --compression C      none, zlib (default), lzma or nrv2b; versions 0 to 2 hold NRV2B data\n"
    "                       only, later versions zlib or LZMA; 'none' stores files as they are\n"
    "                       at every version (an empty file is always stored compressed)\n"
    "  --extended-header    write the 33-byte header (flag 0x40)\n"
    "  --second-check-form  write the table check value in its second accepted form\n"
    "  --sign-key KEY.pem   sign every native plug-in under FOLDER's Plugins* folders with this\n"
    "                       private key (PEM); needs --sign-certificate\n"
    "  --sign-certificate CERT.pem\n"
    "                       the key's certificate (PEM), then any intermediate certificates that\n"
    "                       link it to a trusted root. Each Plugins*/ID/Manifest.xml gets the\n"
    "                       certificates and a signature over its own digest and the SHA-1\n"
    "                       digests of every other file of its folder; the files in FOLDER are\n"
    "                       not changed\n"
    "  -h, --help           show this help\n"
    "\n"
    "Every entry carries the unique-content flag and nothing else. Not written by this command:\n"
    "packs inside a larger file, several names for one entry, and header flag 0x80.\n";

// A wrong command line: what is wrong, then the usage.
int Wrong(const std::string& what)
{
    std::fprintf(stderr, "k7zpack: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    std::fputs("Try 'k7zpack --help' for more information.\n", stderr);
    // main returns this value straight from the call; ChooseCompression drops it, and main then
    // returns the same 2 itself.
    return 2;
}

// Reads a whole file; false with a message naming it when it is missing, a folder or unreadable.
bool ReadWhole(const std::filesystem::path& path, std::vector<std::uint8_t>& out)
{
    // On Linux a folder can be opened for reading and fail only at the first read, so folders are
    // turned away here with a clear message. The overload with an error code does not throw for a
    // missing path: it gives false, and the open below reports the failure.
    std::error_code code;
    if (std::filesystem::is_directory(path, code)) {
        std::fprintf(stderr, "k7zpack: cannot read %s: it is a folder\n", path.c_str());
        return false;
    }
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "k7zpack: cannot read %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    // Replaces whatever out held before. An empty file gives an empty vector and still counts as
    // success.
    out.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        std::fprintf(stderr, "k7zpack: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

// What the command line asked for, before ChooseCompression adjusts the options. An empty signKey
// or signCertificate means that the option was not given.
struct Command {
    Corvane::Tools::PackWriter::Options options;
    std::string compression = "zlib";
    // Tells a version typed by the user from the default, so that choosing nrv2b replaces only the
    // default.
    bool versionGiven = false;
    bool help = false;
    std::string signKey;
    std::string signCertificate;
    std::vector<std::string> positional;
};

// Reads the command line; false with what is wrong with it.
bool ParseArguments(int argc, char** argv, Command& command, std::string& wrong)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Checked once here so that each ++i below stays inside argv. The next argument is taken
        // as the value whatever it looks like: "--sign-key --help" names a key file "--help".
        const bool takesValue = argument == "--version" || argument == "--compression" ||
                                argument == "--sign-key" || argument == "--sign-certificate";
        if (takesValue && i + 1 >= argc) {
            wrong = argument + " needs a value";
            return false;
        }
        if (argument == "-h" || argument == "--help") {
            // Parsing goes on after this, so an unknown option later on the line is still an
            // error.
            command.help = true;
        } else if (argument == "--version") {
            char* end = nullptr;
            const long version = std::strtol(argv[++i], &end, 10);
            // An empty value leaves end on the terminator and would pass as 0, hence the first
            // test. "6x" stops at the x and fails the second, and a number too large for long
            // comes back as LONG_MAX, which the range test refuses.
            if (*argv[i] == '\0' || *end != '\0' || version < 0 || version > 15) {
                wrong = std::string("--version takes a whole number from 0 to 15, not '") + argv[i] + "'";
                return false;
            }
            command.options.version = static_cast<std::uint8_t>(version);
            command.versionGiven = true;
        } else if (argument == "--compression") {
            command.compression = argv[++i];
        } else if (argument == "--extended-header") {
            command.options.extendedHeader = true;
        } else if (argument == "--sign-key") {
            command.signKey = argv[++i];
        } else if (argument == "--sign-certificate") {
            command.signCertificate = argv[++i];
        } else if (argument == "--second-check-form") {
            command.options.secondCheckForm = true;
        } else if (argument.rfind("-", 0) == 0) {
            // Whatever begins with a dash and matched nothing above ends here, a lone "-"
            // included, so a folder named "-x" must be given as "./-x".
            wrong = "unknown option '" + argument + "'";
            return false;
        } else {
            command.positional.push_back(argument);
        }
    }
    // Help needs no file names, so it skips the checks on the finished command line.
    if (command.help)
        return true;
    if (command.positional.size() != 2) {
        wrong = command.positional.size() < 2 ? "needs OUT.zpq and FOLDER"
                                              : "too many arguments: '" + command.positional[2] + "'";
        return false;
    }
    // The two options go together: the test is true when exactly one of them is empty.
    if (command.signKey.empty() != command.signCertificate.empty()) {
        wrong = command.signKey.empty() ? "--sign-certificate needs --sign-key" : "--sign-key needs --sign-certificate";
        return false;
    }
    return true;
}

// Applies the compression choice to the options; false (with a message) when the version cannot hold it.
bool ChooseCompression(Command& command, bool& compress)
{
    using Corvane::Tools::PackWriter;
    compress = command.compression != "none";
    if (command.compression == "lzma") {
        command.options.method = PackWriter::Method::LZMA;
    } else if (command.compression == "nrv2b") {
        // Without --version, nrv2b moves the version to 2; with --version 1 it stays 1, and with
        // --version 3 the next test refuses it.
        if (!command.versionGiven)
            command.options.version = 2;
        if (command.options.version > 2) {
            Wrong("--compression nrv2b needs --version 0 to 2");
            return false;
        }
    } else if (command.compression != "zlib" && command.compression != "none") {
        Wrong("--compression takes none, zlib, lzma or nrv2b, not '" + command.compression + "'");
        return false;
    }
    // Runs after the version is settled. "--version 2" alone ends here, because the compression is
    // still the default zlib; with "--compression none" it passes.
    if (compress && command.compression != "nrv2b" && command.options.version <= 2) {
        Wrong("--version 0 to 2 hold NRV2B data only: add --compression nrv2b or none");
        return false;
    }
    return true;
}

// Collects the regular files below root in sorted order, so that the order of the pack does not
// depend on how the file system lists them. Links to files count as files; links to folders are
// not entered.
bool ListFiles(const std::filesystem::path& root, std::vector<std::filesystem::path>& files)
{
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        if (it->is_regular_file())
            files.push_back(it->path());
    // A root that cannot be opened and a failure halfway through the walk both end the loop and
    // arrive here, so a partial list is never reported as success.
    if (error) {
        std::fprintf(stderr, "k7zpack: cannot list %s: %s\n", root.c_str(), error.message().c_str());
        return false;
    }
    std::sort(files.begin(), files.end());
    return true;
}

bool MakeOutputFolder(const std::filesystem::path& output)
{
    const std::filesystem::path folder = output.parent_path();
    std::error_code error;
    // create_directories returns false without an error when the folder already exists, so only
    // the error code tells a failure. A bare "OUT.zpq" has an empty parent and needs no folder.
    if (folder.empty() || std::filesystem::create_directories(folder, error) || !error)
        return true;
    std::fprintf(stderr, "k7zpack: cannot create %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
}

// Signs within the in-memory list, so the files on disk stay as they are. The key and certificate
// are read first, and a failure there leaves the list untouched.
bool SignPlugins(const Command& command, std::vector<Corvane::Tools::PluginSigner::File>& files)
{
    std::vector<std::uint8_t> key;
    std::vector<std::uint8_t> certificate;
    if (!ReadWhole(command.signKey, key) || !ReadWhole(command.signCertificate, certificate))
        return false;
    Corvane::Tools::PluginSigner signer;
    std::string error;
    // The short circuit keeps SignPlugins from running with a key that Load refused; both report
    // through the same error string.
    if (!signer.Load(std::string(key.begin(), key.end()), std::string(certificate.begin(), certificate.end()), error) ||
        !signer.SignPlugins(files, error)) {
        std::fprintf(stderr, "k7zpack: cannot sign: %s\n", error.c_str());
        return false;
    }
    std::printf("k7zpack: %zu plug-ins signed\n", signer.GetSignedCount());
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::PackWriter;
    Command command;
    std::string wrong;
    if (!ParseArguments(argc, argv, command, wrong))
        return Wrong(wrong);
    if (command.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    bool compress = true;
    if (!ChooseCompression(command, compress))
        return 2;

    const std::filesystem::path output = command.positional[0];
    const std::filesystem::path root = command.positional[1];
    std::vector<std::filesystem::path> files;
    if (!ListFiles(root, files))
        return 1;
    std::vector<Corvane::Tools::PluginSigner::File> contents;
    for (const auto& file : files) {
        // Gives names relative to root with "/", the form the signer looks for: with root "data",
        // "data/Plugins/ID/Manifest.xml" becomes "Plugins/ID/Manifest.xml".
        contents.emplace_back(file.lexically_relative(root).generic_string(), std::vector<std::uint8_t>());
        if (!ReadWhole(file, contents.back().second))
            return 1;
    }
    if (!command.signKey.empty() && !SignPlugins(command, contents))
        return 1;
    PackWriter writer(command.options);
    // The bytes are moved out, so contents must not be used after this loop; the final message
    // counts files instead.
    for (auto& [name, bytes] : contents)
        writer.AddFile(name, std::move(bytes), compress);
    // Left until every file has been read and signed, so that a failure before this point creates
    // no folders.
    if (!MakeOutputFolder(output))
        return 1;
    if (!writer.Write(output.string())) {
        std::fprintf(stderr, "k7zpack: cannot write %s\n", output.c_str());
        return 1;
    }
    std::printf("k7zpack: %zu files written to %s\n", files.size(), output.c_str());
    return 0;
}
