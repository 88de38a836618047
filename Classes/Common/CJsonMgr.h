#pragma once
// A one-pass JSON reader that flattens every value into a key: the member names of the enclosing
// objects joined by "->", "[n]" after the name of each level that is an array element, and the
// value's text with a type code (0 text, 1 integer, 2 decimal or null). A value with no member
// name of its own (an array element that is a number or a text) gets the level name "zero"; a
// top-level array is named "zero" too:
//
//   {"a":1,"b":"t"}         a (1), b (0)
//   {"l":[{"x":1},{"x":2}]} l[0]->x, l[1]->x
//   {"a":[1,2]}             a[0]->zero, a[1]->zero
//   [1,2]                   zero[0]->zero, zero[1]->zero
//
// Texts are kept as written: escapes stay escapes (no unescaping), multi-byte characters pass
// unchanged. Only the words null (type 2, empty text), integers and plain decimals are accepted
// outside quotes; true, false and exponents fail the parse.
//
// Beside the keys the reader keeps an index of name nodes for walking the keys level by level,
// and it cuts sections out of texts that hold comma lists ("5,6,7") or name:value pairs
// ("w:3,h:4").
//
// The limits: ten open levels, member names of at most 49 bytes, flattened names of at most 199
// bytes, sections of at most 254 bytes. A text that goes beyond a level, name or key limit fails
// the parse; a longer section is cut.
#include <cstdint>
#include <string>
#include <vector>

class CJsonMgr {
public:
    static constexpr int kMaxLevels = 10;
    static constexpr size_t kKeyNameSize = 200;    // 199 bytes and the NUL
    static constexpr size_t kNodeNameSize = 50;    // 49 bytes and the NUL
    static constexpr size_t kLevelNameSize = 100;  // 99 bytes and the NUL
    static constexpr size_t kSectionSize = 255;    // 254 bytes and the NUL
    static constexpr int kInitialCapacity = 2000;

    struct KeyRecord {
        char name[kKeyNameSize] = {};
        uint8_t type = 0;
        std::string value;
    };
    struct KeyNode {
        char name[kNodeNameSize] = {};
        int32_t nextName = -1;    // next node with another name
        int32_t nextSame = -1;    // next node with this name and another array index
        int16_t arrayIndex = -1;  // -1: not an array element
        int32_t key = -1;         // the key that ends at this node
    };

    CJsonMgr();
    virtual ~CJsonMgr();
    CJsonMgr(const CJsonMgr&) = delete;
    CJsonMgr& operator=(const CJsonMgr&) = delete;

    // Parses the text and appends its keys to those already held. False at the first structural
    // error; the keys stored up to there are kept.
    bool InitWithString(const char* json);

    int GetKeyCount() const { return keyCount; }
    // Type of the first key with that flattened name (its text in *text); -1 when none.
    int GetKey(const char* name, const char** text) const;
    const KeyRecord* GetKeyRecord(int index) const;

    // Node walks: from the start node (-1: node 0) along next-name links to the first node with
    // the name, then along same-name links to the one with the array index. -1 when none.
    int GetKeyHandle(int start, const char* name, short arrayIndex) const;
    // The same walk; on a miss, a link >= 0 is stored where the walk ended. Returns the node or -1.
    int SetKeyHandle(int start, const char* name, short arrayIndex, int link);
    // Type and text of the key that ends at the node; -1 for none.
    int GetKeyHandleValue(int node, const char** text) const;
    int GetNodeCount() const { return nodeCount; }
    const KeyNode* GetNode(int index) const;
    int GetCapacity() const { return capacity; }

    // Sections: the text after the first "name:" up to the next ',' (false when absent or
    // empty), or the index-th comma-separated item (false when there are fewer). The section is
    // in GetSectionText() until the next section call.
    bool GetSectionByMap(const char* text, const char* name);
    bool GetSectionByArray(const char* text, short index);
    // The same on the text of a key (by flattened name) or of the key ending at a node: 3 with
    // *out set to the section, -1 when the key is absent, not a text, or has no such section.
    int GetSectionByMap(const char* key, const char* name, const char** out);
    int GetSectionByArray(const char* key, short index, const char** out);
    int GetSecHandleByMap(int node, const char* name, const char** out);
    int GetSecHandleByArray(int node, short index, const char** out);
    const char* GetSectionText() const { return sectionText; }

protected:
    // The parser's steps.
    void JUpdateChar(char c);
    void AnalyzeValueComma();
    // 0 open a level, 1 name the innermost, 2/3/4 store a text/integer/decimal, 5 store a word
    // (only null), 6 close, 7 start an array, 8 end it, 9 next element; above 9 nothing.
    bool AddKey(char code, std::string* text);
    bool AddKeyRet(char code, std::string* text);
    void AbbreviationArrKey(char open);
    bool GenerateKeyName(char* name, int keyIndex);
    int GenerateRedundance(int start, const char* name, short arrayIndex);
    void ExpandArrays();

private:
    enum TokenKind : uint8_t { kNone = 0, kText = 2, kInteger = 3, kDecimal = 4, kWord = 5 };

    bool openLevel(const char* name);
    void closeLevel();
    bool storeValue(uint8_t type, const std::string& text);
    void clearToken();
    std::string tokenValue() const;  // quoted text without its quotes
    int walk(int start, const char* name, short arrayIndex, int* endNode, bool* nameMiss) const;
    int sectionResult(bool found, const char** out);

    std::vector<KeyRecord> keyRecords;
    std::vector<KeyNode> keyNodes;
    int32_t keyCount = 0;
    int32_t nodeCount = 0;
    int32_t capacity = kInitialCapacity;

    std::string levelNames[kMaxLevels];
    int16_t levelArrayIndex[kMaxLevels] = {};
    int32_t levelNode[kMaxLevels] = {};
    int16_t levelCount = 0;

    std::string token;
    uint8_t tokenKind = kNone;
    bool nameFlag = false;
    bool syntheticLevel = false;
    int utf8Pending = 0;
    bool escape = false;
    bool inQuotes = false;
    bool success = true;

    char sectionText[kSectionSize] = {};
};
