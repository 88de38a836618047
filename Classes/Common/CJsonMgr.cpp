/*
 * Flattens a JSON text into a list of values, each under a path name such as a->b[0]->zero, and
 * answers lookups on it. InitWithString reads the text character by character: JUpdateChar gathers
 * a token, and structural characters become codes for AddKey, which changes the stack of open
 * levels or stores a value. GenerateKeyName builds the path from that stack and links a node for
 * each part, so values can be reached by full name or step by step through handles. The section
 * methods cut comma-separated pieces out of stored texts into one shared buffer.
 */
#include "Common/CJsonMgr.h"

#include <cstdio>
#include <cstring>

namespace {

// Cuts the text to fit and always terminates it. dstSize must be at least 1, or the subtraction
// wraps around.
void copyBounded(char* dst, size_t dstSize, const char* src, size_t length) {
    if (length >= dstSize) length = dstSize - 1;
    std::memcpy(dst, src, length);
    dst[length] = '\0';
}

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

CJsonMgr::CJsonMgr() {
    keyRecords.reserve(size_t(capacity));
    keyNodes.reserve(size_t(capacity));
    // In both arrays -1 is a marker: the level is not inside an array, and its node has not been
    // looked up yet.
    for (int i = 0; i < kMaxLevels; ++i) {
        levelArrayIndex[i] = -1;
        levelNode[i] = -1;
    }
}

CJsonMgr::~CJsonMgr() = default;

// ---- parsing ------------------------------------------------------------------------------------

void CJsonMgr::clearToken() {
    token.clear();
    tokenKind = kNone;
    escape = false;
}

// A text token still carries its quotes, which are removed here; a lone quote gives an empty
// string. Other kinds are returned as gathered.
std::string CJsonMgr::tokenValue() const {
    if (tokenKind != kText) return token;
    if (token.size() < 2) return std::string();
    return token.substr(1, token.size() - 2);
}

// Resets the token state but not the stored records, so keys of a further text are added to those
// already there. Keys stored before an error stay as well.
bool CJsonMgr::InitWithString(const char* json) {
    token.clear();
    tokenKind = kNone;
    nameFlag = false;
    syntheticLevel = false;
    utf8Pending = 0;
    escape = false;
    inQuotes = false;
    success = true;
    if (!json) {
        success = false;
        return false;
    }
    for (const char* p = json; *p; ++p) {
        const char c = *p;
        // Within quotes or a multi-byte character each byte is data, so the comma in "x,y" does
        // not end the value.
        if (inQuotes || utf8Pending > 0) {
            JUpdateChar(c);
            continue;
        }
        switch (c) {
            case ',': AnalyzeValueComma(); break;
            case ':': {
                if (tokenKind != kText || levelCount == 0) {
                    success = false;
                    break;
                }
                std::string name = tokenValue();
                AddKeyRet(1, &name);
                clearToken();
                break;
            }
            case '[':
                // A top-level array gets a level of its own.
                if (levelCount == 0 && !openLevel("zero")) success = false;
                if (success) AddKeyRet(7, nullptr);
                break;
            case ']':
                // The last element has no comma after it, so the bracket stores it. This moves the
                // element number one too far, which code 8 then clears to -1.
                AnalyzeValueComma();
                if (!success) break;
                if (levelCount == 0) {
                    success = false;
                    break;
                }
                AddKeyRet(8, nullptr);
                // Removes the extra level that a top-level array opened for itself.
                if (levelCount == 1 && levelNames[0] == "zero") closeLevel();
                break;
            case '{': AddKeyRet(0, nullptr); break;
            case '}':
                // The last member of an object has no comma after it either, so its value is
                // stored here, while its level is still open.
                if (tokenKind >= kText) {
                    std::string value = tokenValue();
                    AddKeyRet(char(tokenKind), &value);
                }
                clearToken();
                if (!success) break;
                // A '}' with nothing open is a broken text, not a reason to underflow the levels.
                if (levelCount == 0) success = false;
                else closeLevel();
                break;
            case ' ':
            case '\r':
            case '\n': break;
            default: JUpdateChar(c); break;
        }
        if (!success) break;
    }
    if (!success) {
        // What was open belongs to the broken text; the next text starts at the top.
        while (levelCount > 0) closeLevel();
        clearToken();
        inQuotes = false;
        utf8Pending = 0;
        return false;
    }
    return true;
}

void CJsonMgr::JUpdateChar(char ch) {
    // Anything outside the outermost bracket is dropped before it can change the state, including
    // a byte order mark at the start.
    if (levelCount == 0) return;
    const unsigned char c = static_cast<unsigned char>(ch);
    bool multiByte = false;
    if (utf8Pending > 0) {
        --utf8Pending;
        multiByte = true;
    } else if ((c & 0xC0) == 0xC0) {
        int further = 0;
        // Counts the lead bits after the first two to learn how many bytes follow: 0xC3 gives 1,
        // 0xE2 gives 2 and 0xF0 gives 3.
        for (unsigned bit = 0x20; bit && (c & bit); bit >>= 1) ++further;
        utf8Pending = further + 1;
        multiByte = true;
    }

    if (tokenKind == kNone) {
        if (c == '"') {
            tokenKind = kText;
            inQuotes = true;
        } else if (c == '-' || isDigit(c)) {
            tokenKind = kInteger;
        } else if (c == '.') {
            tokenKind = kDecimal;
        } else {
            tokenKind = kWord;
        }
    } else if (tokenKind == kInteger || tokenKind == kDecimal) {
        // A number can only widen, from integer to decimal at a point, and to word at a character
        // that is no digit, point or minus.
        if (c == '.') tokenKind = kDecimal;
        else if (c != '-' && !isDigit(c)) tokenKind = kWord;
    } else if (tokenKind == kText && !multiByte) {
        // The character after a backslash is plain data, so an escaped quote does not end the
        // text. The backslash itself stays in the token, and stored values keep their escapes
        // undecoded.
        if (escape) escape = false;
        else if (c == '\\') escape = true;
        else if (c == '"') inQuotes = !inQuotes;
    }
    token.push_back(ch);
}

// Ends an element or member, for a comma as well as for a closing bracket. The value must be
// stored before code 9 moves on, as its name uses the current element number.
void CJsonMgr::AnalyzeValueComma() {
    if (tokenKind >= kText) {
        AbbreviationArrKey(1);
        if (success) {
            std::string value = tokenValue();
            AddKeyRet(char(tokenKind), &value);
        }
        if (syntheticLevel) {
            closeLevel();
            syntheticLevel = false;
        }
        nameFlag = false;
    }
    // Runs without a token too, so that the comma after a nested object still advances the array.
    if (success && levelCount > 0) AddKeyRet(9, nullptr);
    clearToken();
}

// A bare array element has no name of its own, so it gets a temporary level called "zero":
// {"a":["x","y"]} yields a[0]->zero and a[1]->zero. AnalyzeValueComma closes that level again once
// the value is stored.
void CJsonMgr::AbbreviationArrKey(char open) {
    if (!open || levelCount == 0 || nameFlag) return;
    if (!openLevel("zero")) {
        success = false;
        return;
    }
    syntheticLevel = true;
}

bool CJsonMgr::AddKeyRet(char code, std::string* text) {
    bool ok = AddKey(code, text);
    if (!ok) success = false;
    return ok;
}

// Codes 0 and 6 open and close a level, 1 names it, 2 to 5 store a value, 7 and 8 begin and end an
// array, and 9 moves to the next item. False makes AddKeyRet mark the whole text as failed.
bool CJsonMgr::AddKey(char code, std::string* text) {
    const int top = levelCount - 1;
    switch (code) {
        // The name is a placeholder until code 1 replaces it with the member's own.
        case 0: return openLevel("unknown");
        case 1:
            if (levelCount == 0 || !text || text->size() >= kLevelNameSize) return false;
            levelNames[top] = *text;
            nameFlag = true;
            return true;
        case 2:
        case 3:
        case 4: return storeValue(uint8_t(code - 2), text ? *text : std::string());
        case 5:
            // The word null is the one accepted here; it is stored as type 2 with an empty text.
            if (!text || *text != "null") return false;
            return storeValue(2, std::string());
        case 6:
            if (levelCount == 0) return false;
            closeLevel();
            return true;
        case 7:
            if (levelCount == 0) return false;
            levelArrayIndex[top] = 0;
            nameFlag = false;
            return true;
        case 8:
            if (levelCount == 0) return false;
            levelArrayIndex[top] = -1;
            return true;
        case 9:
            if (levelCount == 0) return false;
            if (levelArrayIndex[top] >= 0) {
                // The element number is 16 bits; a longer array cannot be named.
                if (levelArrayIndex[top] == INT16_MAX) return false;
                ++levelArrayIndex[top];
            } else {
                // The next member has another name, so its node must be looked up afresh. In an
                // array the old node is kept, as the next element continues from it.
                levelNode[top] = -1;
            }
            return true;
        default: return true;
    }
}

bool CJsonMgr::openLevel(const char* name) {
    if (levelCount >= kMaxLevels) return false;
    levelNames[levelCount] = name;
    levelArrayIndex[levelCount] = -1;
    levelNode[levelCount] = -1;
    ++levelCount;
    return true;
}

void CJsonMgr::closeLevel() {
    if (levelCount > 0) --levelCount;
}

bool CJsonMgr::storeValue(uint8_t type, const std::string& text) {
    if (levelCount == 0) return false;
    KeyRecord record;
    record.type = type;
    record.value = text;
    // The name is made before the record is added, so keyCount is the index this record is about
    // to get.
    if (!GenerateKeyName(record.name, keyCount)) return false;
    keyRecords.push_back(std::move(record));
    ++keyCount;
    ExpandArrays();
    return true;
}

// Joins the open levels into a path and finds or creates a node for each part, starting each
// search at the node of the level above. Returns false if a part or the whole name is too long,
// which ends the parse.
bool CJsonMgr::GenerateKeyName(char* name, int keyIndex) {
    std::string out;
    int previous = -1;
    for (int i = 0; i < levelCount; ++i) {
        const std::string& levelName = levelNames[i];
        out += levelName;
        if (levelNode[i] == -1) {
            int node = GenerateRedundance(previous, levelName.c_str(), -1);
            if (node < 0) return false;
            levelNode[i] = node;
        }
        if (levelArrayIndex[i] >= 0) {
            char element[16];
            std::snprintf(element, sizeof element, "[%d]", int(levelArrayIndex[i]));
            out += element;
            // An array level uses two kinds of node: the plain name with index -1, then one per
            // element, reached from it through nextSame.
            int node = GenerateRedundance(levelNode[i], levelName.c_str(), levelArrayIndex[i]);
            if (node < 0) return false;
            levelNode[i] = node;
        }
        if (i + 1 < levelCount) out += "->";
        previous = levelNode[i];
    }
    if (out.size() >= kKeyNameSize) return false;
    // Needs at least one open level, which storeValue has checked. A repeated path reuses its
    // node, which then points to the newest record, while GetKey returns the oldest.
    keyNodes[size_t(levelNode[levelCount - 1])].key = keyIndex;
    copyBounded(name, kKeyNameSize, out.data(), out.size());
    return true;
}

// Follows nextName until the name fits, then nextSame until the array index fits. On a miss,
// endNode is where the search stopped and nameMiss tells which of the two links a new node should
// hang on. A negative start means node 0; endNode stays -1 if there are no nodes or start is too
// high.
int CJsonMgr::walk(int start, const char* name, short arrayIndex, int* endNode, bool* nameMiss) const {
    *endNode = -1;
    *nameMiss = true;
    if (!name || nodeCount == 0) return -1;
    int i = start < 0 ? 0 : start;
    if (i >= nodeCount) return -1;
    // Links set by SetKeyHandle may form a loop: no walk takes more steps than there are nodes.
    int steps = 0;
    while (std::strcmp(keyNodes[size_t(i)].name, name) != 0) {
        int next = keyNodes[size_t(i)].nextName;
        if (next < 0 || next >= nodeCount || ++steps > nodeCount) {
            *endNode = i;
            return -1;
        }
        i = next;
    }
    *nameMiss = false;
    while (keyNodes[size_t(i)].arrayIndex != arrayIndex) {
        int next = keyNodes[size_t(i)].nextSame;
        if (next < 0 || next >= nodeCount || ++steps > nodeCount) {
            *endNode = i;
            return -1;
        }
        i = next;
    }
    return i;
}

// Finds the node or appends a new one at the point where the walk stopped. Nodes refer to each
// other by index, so the links survive when the vector moves its storage.
int CJsonMgr::GenerateRedundance(int start, const char* name, short arrayIndex) {
    if (!name || std::strlen(name) >= kNodeNameSize) return -1;
    int end = -1;
    bool nameMiss = true;
    int found = walk(start, name, arrayIndex, &end, &nameMiss);
    if (found >= 0) return found;
    if (nodeCount > 0 && end < 0) return -1;  // a start outside the node array
    KeyNode node;
    copyBounded(node.name, kNodeNameSize, name, std::strlen(name));
    node.arrayIndex = arrayIndex;
    keyNodes.push_back(node);
    const int index = nodeCount++;
    if (end >= 0) {
        if (nameMiss) keyNodes[size_t(end)].nextName = index;
        else keyNodes[size_t(end)].nextSame = index;
    }
    return index;
}

void CJsonMgr::ExpandArrays() {
    // Keeps room for another key and a full path of nodes, growing by 2000 below 10000 and by
    // 10000 after that. Growth can move the records, so pointers from the lookups should not be
    // held across another parse.
    if (keyCount + 1 >= capacity || nodeCount + 21 >= capacity) {
        capacity += capacity < 10000 ? 2000 : 10000;
        keyRecords.reserve(size_t(capacity));
        keyNodes.reserve(size_t(capacity));
    }
}

// ---- lookups ------------------------------------------------------------------------------------

const CJsonMgr::KeyRecord* CJsonMgr::GetKeyRecord(int index) const {
    if (index < 0 || index >= keyCount) return nullptr;
    return &keyRecords[size_t(index)];
}

const CJsonMgr::KeyNode* CJsonMgr::GetNode(int index) const {
    if (index < 0 || index >= nodeCount) return nullptr;
    return &keyNodes[size_t(index)];
}

// Linear search over the full path names, returning the type or -1. On a miss *text is left
// untouched.
int CJsonMgr::GetKey(const char* name, const char** text) const {
    if (!name) return -1;
    for (const KeyRecord& r : keyRecords) {
        if (std::strcmp(r.name, name) == 0) {
            if (text) *text = r.value.c_str();
            return r.type;
        }
    }
    return -1;
}

// Resolves one path part; the result serves as start for the next. For a[0]->zero, ask for "a"
// with index 0 from -1, then for "zero" with index -1 from that node, and read the value with
// GetKeyHandleValue.
int CJsonMgr::GetKeyHandle(int start, const char* name, short arrayIndex) const {
    int end = -1;
    bool nameMiss = true;
    return walk(start, name, arrayIndex, &end, &nameMiss);
}

// Returns a node that already exists. Otherwise it hangs link on the end of the chain and still
// returns -1, so the caller must search again to use it.
int CJsonMgr::SetKeyHandle(int start, const char* name, short arrayIndex, int link) {
    int end = -1;
    bool nameMiss = true;
    int found = walk(start, name, arrayIndex, &end, &nameMiss);
    if (found >= 0) return found;
    if (link >= 0 && end >= 0) {
        if (nameMiss) keyNodes[size_t(end)].nextName = link;
        else keyNodes[size_t(end)].nextSame = link;
    }
    return -1;
}

int CJsonMgr::GetKeyHandleValue(int node, const char** text) const {
    if (node < 0 || node >= nodeCount) return -1;
    int key = keyNodes[size_t(node)].key;
    // A node that is only a step on the way, such as an object's name, has no record and gives -1.
    if (key < 0 || key >= keyCount) return -1;
    if (text) *text = keyRecords[size_t(key)].value.c_str();
    return keyRecords[size_t(key)].type;
}

// ---- sections -----------------------------------------------------------------------------------

bool CJsonMgr::GetSectionByMap(const char* text, const char* name) {
    if (!text || !name) return false;
    char pattern[kLevelNameSize];
    std::snprintf(pattern, sizeof pattern, "%s:", name);
    const char* at = std::strstr(text, pattern);
    if (!at) return false;
    const char* begin = at + std::strlen(pattern);
    const char* end = std::strchr(begin, ',');
    size_t length = end ? size_t(end - begin) : std::strlen(begin);
    if (length == 0) return false;
    copyBounded(sectionText, kSectionSize, begin, length);
    return true;
}

// Skips index commas and takes the piece up to the next one. Unlike the search by name it accepts
// an empty piece: index 1 of "10,,30" succeeds with "".
bool CJsonMgr::GetSectionByArray(const char* text, short index) {
    if (!text || index < 0) return false;
    const char* begin = text;
    for (short i = 0; i < index; ++i) {
        const char* comma = std::strchr(begin, ',');
        if (!comma) return false;
        begin = comma + 1;
    }
    const char* end = std::strchr(begin, ',');
    size_t length = end ? size_t(end - begin) : std::strlen(begin);
    copyBounded(sectionText, kSectionSize, begin, length);
    return true;
}

// The result points into sectionText, which the next successful section lookup overwrites, so copy
// it first if it is needed longer. The 3 is distinct from the types 0 to 2 of stored values.
int CJsonMgr::sectionResult(bool found, const char** out) {
    if (!found) return -1;
    if (out) *out = sectionText;
    return 3;
}

int CJsonMgr::GetSectionByMap(const char* key, const char* name, const char** out) {
    const char* text = nullptr;
    // Only type 0 values can be split into sections; a missing key gives -1 and is refused by the
    // same test.
    if (GetKey(key, &text) != 0) return -1;
    return sectionResult(GetSectionByMap(text, name), out);
}

int CJsonMgr::GetSectionByArray(const char* key, short index, const char** out) {
    const char* text = nullptr;
    if (GetKey(key, &text) != 0) return -1;
    return sectionResult(GetSectionByArray(text, index), out);
}

int CJsonMgr::GetSecHandleByMap(int node, const char* name, const char** out) {
    const char* text = nullptr;
    if (GetKeyHandleValue(node, &text) != 0) return -1;
    return sectionResult(GetSectionByMap(text, name), out);
}

int CJsonMgr::GetSecHandleByArray(int node, short index, const char** out) {
    const char* text = nullptr;
    if (GetKeyHandleValue(node, &text) != 0) return -1;
    return sectionResult(GetSectionByArray(text, index), out);
}
