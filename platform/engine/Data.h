/*
 * Holds one heap block together with its length and frees it on destruction. Copying duplicates
 * the bytes, moving and takeBuffer pass the block on and leave the source empty, and fastSet takes
 * in a block from outside.
 */
#pragma once
// An owned byte buffer (malloc'ed memory, freed with free()).
#include <sys/types.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace engine {

class Data {
public:
    static const Data Null;
    Data() = default;
    Data(const Data& o) { copy(o._bytes, o._size); }
    Data(Data&& o) noexcept : _bytes(o._bytes), _size(o._size) {
        o._bytes = nullptr;
        o._size = 0;
    }
    Data& operator=(const Data& o) {
        // Without the check, copy() would free the source before reading it.
        if (this != &o) copy(o._bytes, o._size);
        return *this;
    }
    Data& operator=(Data&& o) noexcept {
        if (this != &o) {
            clear();
            _bytes = o._bytes;
            _size = o._size;
            o._bytes = nullptr;
            o._size = 0;
        }
        return *this;
    }
    ~Data() { clear(); }

    unsigned char* getBytes() const { return _bytes; }
    ssize_t getSize() const { return _size; }
    // fastSet can leave a block with size 0, which counts as null as well.
    bool isNull() const { return _bytes == nullptr || _size == 0; }
    void copy(const unsigned char* bytes, ssize_t size) {
        clear();
        if (!bytes || size <= 0) return;
        _bytes = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size)));
        // If the allocation fails the buffer stays empty, which a caller can tell by isNull().
        if (!_bytes) return;
        std::memcpy(_bytes, bytes, static_cast<size_t>(size));
        _size = size;
    }
    // Takes over malloc'ed memory.
    void fastSet(unsigned char* bytes, ssize_t size) {
        clear();
        _bytes = bytes;
        _size = bytes ? size : 0;
    }
    void clear() {
        // free() does nothing on null, so an empty buffer can be cleared again.
        std::free(_bytes);
        _bytes = nullptr;
        _size = 0;
    }
    // Hands the memory to the caller (who frees it); the buffer is empty afterwards.
    unsigned char* takeBuffer(ssize_t* size) {
        unsigned char* b = _bytes;
        if (size) *size = _size;
        _bytes = nullptr;
        _size = 0;
        return b;
    }

private:
    unsigned char* _bytes = nullptr;
    ssize_t _size = 0;
};

}  // namespace engine
