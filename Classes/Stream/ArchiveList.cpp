/*
 * Turns archive lists, either JSON or one comma-separated line, into names the caller can use, and
 * writes the comma-separated form back. Parse and SplitNames both put each name through
 * IsPlainName and drop a refused one without failing the rest of the list. JoinNames does no such
 * check on what it is given. The functions share no state and need no order of calls.
 */
#include "Stream/ArchiveList.h"

#include <rapidjson/document.h>
#include <strings.h>

#include "Common/UtilStr.h"

namespace archive_list {
namespace {
// Files that the update's clean-up must never touch.
const char* const kProtected[] = {"sysSave1.bin", "sysSave2.bin", "InstantSave.bin"};

// A member of an object, or null (without comparing member iterators).
const rapidjson::Value* member(const rapidjson::Value& obj, const char* name) {
    return obj.IsObject() && obj.HasMember(name) ? &obj[name] : nullptr;
}
}  // namespace

bool IsPlainName(const std::string& name) {
    if (name.empty() || name.size() > kMaxName || name[0] == '.') return false;
    if (name.find("..") != std::string::npos) return false;
    // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, do not compare as negative and fall
    // under 0x20.
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F) return false;
    // Compared without regard to case, so "SYSSAVE1.BIN" is refused as well.
    for (const char* p : kProtected)
        if (strcasecmp(name.c_str(), p) == 0) return false;
    return true;
}

bool Parse(const char* text, size_t size, std::vector<Item>& out) {
    out.clear();
    if (!text) return false;
    rapidjson::Document doc;
    doc.Parse(text, size);
    if (doc.HasParseError() || !doc.IsObject()) return false;
    const rapidjson::Value* list = member(doc, "filelist");
    if (!list || !list->IsArray()) return false;
    for (const auto& v : list->GetArray()) {
        const rapidjson::Value* url = member(v, "url");
        const rapidjson::Value* name = member(v, "filename");
        const rapidjson::Value* fsize = member(v, "filesize");
        if (!url || !name || !fsize) continue;
        // IsUint64 is false for -1 or 12.5, so such a size drops the entry.
        if (!url->IsString() || !name->IsString() || !fsize->IsUint64()) continue;
        Item item;
        item.url.assign(url->GetString(), url->GetStringLength());
        // The explicit length keeps an embedded NUL in the name, where IsPlainName then sees and
        // refuses it.
        item.filename.assign(name->GetString(), name->GetStringLength());
        item.filesize = fsize->GetUint64();
        if (!IsPlainName(item.filename)) continue;
        out.push_back(std::move(item));
    }
    return true;
}

std::vector<std::string> SplitNames(const char* text, size_t size) {
    std::vector<std::string> out;
    if (!text) return out;
    std::string line(text, size);
    size_t nl = line.find('\n');
    if (nl != std::string::npos) line.resize(nl);
    size_t nul = line.find('\0');
    if (nul != std::string::npos) line.resize(nul);
    std::vector<std::string> parts;
    strSplit(line, ",", parts);
    for (std::string& p : parts)
        if (IsPlainName(p)) out.push_back(std::move(p));
    return out;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string s;
    for (size_t i = 0; i < names.size(); i++) {
        if (i) s += ",";
        s += names[i];
    }
    return s + "\n";
}

}  // namespace archive_list
