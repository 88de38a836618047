// The limits of every record: strings at their size, counts around their capacity, arrays with
// no element or one too many, fields the record does not know, fields out of order, cut data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "ProtocolFixture.h"

using namespace fixture;
using recordwalk::Kind;

// Runs the same edge cases over each record type in AllRecords. The tests walk a record's fields
// at compile time, pick those of the kind they need, and either set the record to a limit and pack
// it or build the field's bytes by hand and unpack them. Both directions matter, since the packer
// can't produce some of the inputs the unpacker has to refuse. The results are checked as exact
// return codes where the case allows it, and accepted data is often packed again and compared with
// the original bytes.
template <class R>
class Limits : public ::testing::Test {};
TYPED_TEST_SUITE(Limits, AllRecords);

namespace {

// One above the highest declared id, so it can't collide with a field even where the ids have
// gaps.
template <class R>
uint32_t unusedId() {
    uint32_t id = 0;
    recordwalk::eachField<R>([&](auto f) { id = std::max<uint32_t>(id, decltype(f)::type::id); });
    return id + 1;
}

// The bytes of an element of value 0 in a form.
template <class T>
std::vector<uint8_t> zeroElement(bool varint) {
    // A nested record starts with its four-byte length, so four zero bytes are a whole empty
    // element. A number takes one byte as a varint, or its own width in the fixed form: an int32_t
    // gives 00 or 00 00 00 00.
    if constexpr (!std::is_arithmetic_v<T>) return {0, 0, 0, 0};  // a nested record of length 0
    else return std::vector<uint8_t>(sizeof(T) == 1 || varint ? 1 : sizeof(T), 0);
}

// Builds a field of wire type 5. The length covers the content alone, without tag or length bytes:
// id 1 with "abc" gives 15 00 00 00 03 61 62 63.
std::vector<uint8_t> lengthField(uint32_t id, const std::vector<uint8_t>& content) {
    std::vector<uint8_t> f = wire::tagBytes(id, 5);
    wire::putBE32(f, static_cast<uint32_t>(content.size()));
    f.insert(f.end(), content.begin(), content.end());
    return f;
}

}  // namespace

TYPED_TEST(Limits, StringsAtSizeLessOneAndAtSize) {
    using R = TypeParam;
    // The walker hands over a tag object whose type F describes one field, so the kind can be
    // tested with if constexpr and code that doesn't fit the field is never compiled.
    recordwalk::eachField<R>([&](auto f) {
        using F = typename decltype(f)::type;
        if constexpr (F::kind == Kind::String) {
            SCOPED_TRACE(F::label);
            for (bool varint : {true, false}) {
                auto r = fresh<R>();
                // Var and CsPkg need a selector that names a member, or pack would fail for that
                // reason and hide the limit under test.
                prepare(*r);
                char* s = F::get(*r);
                // Fills all but the last byte, which must still hold the NUL that ends the text.
                std::memset(s, 'a', F::size - 1);
                Packed p = pack(*r, varint);
                ASSERT_EQ(0, p.rc);
                auto back = fresh<R>();
                ASSERT_EQ(0, unpack(*back, p.bytes));
                EXPECT_EQ(F::size - 1, std::strlen(F::get(*back)));
                // With no NUL within the field the packer must give up with -3 and not read on
                // into the next member.
                s[F::size - 1] = 'a';  // no NUL left in the field
                EXPECT_EQ(-3, pack(*r, varint).rc);

                // The bytes on the wire carry no NUL, but the reader needs room to add one: a
                // 32-byte field takes 31 bytes and refuses 32.
                for (size_t n : {F::size - 1, F::size}) {
                    auto in = fresh<R>();
                    const std::vector<uint8_t> field = lengthField(F::id, std::vector<uint8_t>(n, 'b'));
                    EXPECT_EQ(n < F::size ? 0 : -3, unpack(*in, wire::withHeader(field, varint))) << n;
                }
            }
        }
    });
}

TYPED_TEST(Limits, CountsAroundTheCapacity) {
    using R = TypeParam;
    // Vars accepts a count outside its range when reading and refuses it only when packing; the
    // other records refuse it in both.
    constexpr bool keepsCount = std::is_same_v<R, Vars>;
    recordwalk::eachField<R>([&](auto f) {
        using F = typename decltype(f)::type;
        if constexpr (F::kind == Kind::Array) {
            SCOPED_TRACE(F::label);
            const int64_t cap = static_cast<int64_t>(F::cap);
            // A negative count and one above the capacity have codes of their own, -6 and -7. Both
            // ends of the valid range, 0 and cap, must pass.
            struct {
                int64_t count;
                int rc;
            } cases[] = {{-1, -6}, {0, 0}, {cap, 0}, {cap + 1, -7}};
            for (bool varint : {true, false}) {
                for (auto c : cases) {
                    SCOPED_TRACE(c.count);
                    auto r = fresh<R>();
                    prepare(*r);
                    // Elements with a selector must be packable too. All of them are prepared, as
                    // the count of cap sends each one.
                    for (size_t i = 0; i < F::cap; ++i) {
                        if constexpr (!std::is_arithmetic_v<typename F::Type>) prepare(F::get(*r)[i]);
                    }
                    using C = std::remove_cvref_t<decltype(F::count(*r))>;
                    // The count goes through its own type, which has to be wide enough for cap +
                    // 1.
                    F::count(*r) = static_cast<C>(c.count);
                    Packed p = pack(*r, varint);
                    EXPECT_EQ(c.rc, p.rc);
                    // Printing walks the array by the same count, so it must refuse with the same
                    // code before it reads past the end.
                    EXPECT_EQ(c.rc, textRc(*r));
                    auto back = fresh<R>();
                    // Also done after a refused pack: the bytes written until then have a valid
                    // header and already hold the bad count, which makes them a test input for the
                    // reader.
                    const int rc = unpack(*back, p.bytes);
                    if (c.rc == 0) {
                        // A count of 0 writes no array field.
                        ASSERT_EQ(0, rc);
                        EXPECT_EQ(c.count, static_cast<int64_t>(F::count(*back)));
                        // Skips the 5 header bytes, since the splitter expects to start at a tag.
                        const std::vector<wire::RawField> fields = wire::splitFields(p.bytes.data() + 5,
                                                                                     p.bytes.size() - 5);
                        const bool hasArray = std::any_of(fields.begin(), fields.end(),
                                                          [](const wire::RawField& x) { return x.id == F::id; });
                        // The packer has to leave the field out at count 0, because the reader
                        // refuses an array field without elements (-34).
                        EXPECT_EQ(c.count != 0, hasArray);
                    } else if (keepsCount) {
                        // What the packer wrote before it refused: the count field, kept as read.
                        EXPECT_EQ(0, rc);
                        EXPECT_EQ(c.count, static_cast<int64_t>(F::count(*back)));
                        // The bad count survived the reading, so packing the record again must
                        // stop at the same limit.
                        EXPECT_EQ(c.rc, pack(*back, varint).rc);
                    } else {
                        EXPECT_EQ(c.rc, rc);
                    }
                }
            }
        }
    });
}

// No count field is sent here, so the reader has to find the number of elements from the length of
// the content and stop before it writes past the capacity.
TYPED_TEST(Limits, ArrayFieldsOfNoElementCapacityAndOneMore) {
    using R = TypeParam;
    recordwalk::eachField<R>([&](auto f) {
        using F = typename decltype(f)::type;
        if constexpr (F::kind == Kind::Array) {
            SCOPED_TRACE(F::label);
            for (bool varint : {true, false}) {
                const std::vector<uint8_t> zero = zeroElement<typename F::Type>(varint);
                struct {
                    size_t elements;
                    int rc;
                } cases[] = {{0, -34}, {F::cap, 0}, {F::cap + 1, -7}};
                for (auto c : cases) {
                    std::vector<uint8_t> content;
                    for (size_t i = 0; i < c.elements; ++i) content.insert(content.end(), zero.begin(), zero.end());
                    auto r = fresh<R>();
                    EXPECT_EQ(c.rc, unpack(*r, wire::withHeader(lengthField(F::id, content), varint))) << c.elements;
                    if (c.rc == 0) {
                        // The count comes from the elements that were read, though nothing in the
                        // data stated it.
                        EXPECT_EQ(F::cap, static_cast<size_t>(F::count(*r)));
                    }
                }
            }
        }
    });
}

// An unknown field must be stepped over by its wire type alone, wherever it stands, and known
// fields must be found in any order.
TYPED_TEST(Limits, UndeclaredFieldsAndReversedOrder) {
    using R = TypeParam;
    const uint32_t id = unusedId<R>();
    // The value bytes of each wire type; 6 and 7 name no wire type.
    const std::vector<uint8_t> values[] = {
        {0xAC, 0x02}, {0xFF}, {1, 2}, {1, 2, 3, 4}, {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 2, 0xAB, 0xCD}, {}, {}};
    // Pairs the longest fill with the fixed form and the typical one with varints; the test of cut
    // data uses the opposite pairs.
    for (auto [full, varint] : {std::pair{false, true}, std::pair{true, false}}) {
        recordwalk::Filler filler(full, 47);
        auto r = fresh<R>();
        randomize(*r, filler);
        Packed p = pack(*r, varint);
        ASSERT_EQ(0, p.rc);
        const std::vector<uint8_t> body = bodyOf(p.bytes);
        const std::vector<wire::RawField> fields = wire::splitFields(body.data(), body.size());
        ASSERT_FALSE(fields.empty());

        for (uint32_t wire = 0; wire < 8; ++wire) {
            // The loop variable has the name of the namespace, but lookup before :: ignores
            // variables, so wire::tagBytes still resolves.
            std::vector<uint8_t> unknown = wire::tagBytes(id, wire);
            unknown.insert(unknown.end(), values[wire].begin(), values[wire].end());
            // In front, behind the first field, and at the end.
            for (size_t at : {size_t(0), fields[0].bytes.size(), body.size()}) {
                // The positions are all borders between fields; inside a field the new bytes would
                // be taken for its value.
                std::vector<uint8_t> b = body;
                b.insert(b.begin() + static_cast<long>(at), unknown.begin(), unknown.end());
                auto back = fresh<R>();
                const int rc = unpack(*back, wire::withHeader(b, varint));
                // Wire types 6 and 7 give no way to tell where the value ends, so the reader can't
                // skip them and returns -35.
                EXPECT_EQ(wire <= 5 ? 0 : -35, rc) << "wire " << wire << " at " << at;
                if (wire <= 5) {
                    // The unknown field is dropped and not kept: packing again gives the original
                    // bytes.
                    EXPECT_EQ(p.bytes, pack(*back, varint).bytes) << "wire " << wire << " at " << at;
                }
            }
        }

        // Puts a count behind its array, and in a packet the body before the head that names its
        // command.
        std::vector<uint8_t> reversed;
        for (auto it = fields.rbegin(); it != fields.rend(); ++it)
            reversed.insert(reversed.end(), it->bytes.begin(), it->bytes.end());
        auto back = fresh<R>();
        ASSERT_EQ(0, unpack(*back, wire::withHeader(reversed, varint)));
        EXPECT_EQ(p.bytes, pack(*back, varint).bytes);
    }
}

// Cuts the data in two ways: with a header that matches the shortened body, and with one that
// still promises the whole.
TYPED_TEST(Limits, CutDataIsRefusedOrReadAsFewerFields) {
    using R = TypeParam;
    for (auto [full, varint] : {std::pair{true, true}, std::pair{false, false}}) {
        recordwalk::Filler filler(full, 7);
        auto r = fresh<R>();
        randomize(*r, filler);
        Packed p = pack(*r, varint);
        ASSERT_EQ(0, p.rc);
        const std::vector<uint8_t> body = bodyOf(p.bytes);
        // Every cut of a small record, some hundred of a large one.
        const size_t step = std::max<size_t>(1, body.size() / 300);
        for (size_t n = 0; n < body.size(); n += step) {
            std::vector<uint8_t> cut(body.begin(), body.begin() + static_cast<long>(n));
            auto back = fresh<R>();
            const int rc = unpack(*back, wire::withHeader(cut, varint));
            // No field is required, so a cut between two fields reads as a smaller record with 0.
            // Elsewhere the reader must stop with one of the two error codes.
            EXPECT_TRUE(rc == 0 || rc == -2 || rc == -34) << n << ": " << rc;
            // The header's length beyond the data.
            std::vector<uint8_t> whole = wire::withHeader(body, varint);
            whole.resize(5 + n);
            // The stated total is compared with the data before any field is read, so even a cut
            // between fields gives -2 here. That is also why back can be used again without a new
            // construct().
            EXPECT_EQ(-2, unpack(*back, whole)) << n;
        }
    }
}
