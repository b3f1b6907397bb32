/*
 * Checks the archive's byte format against bytes written out by hand, then reads those bytes back.
 * Store and ReadCause carry most of the work: one returns what a writer produced, the other turns
 * a failed read into a cause that a table can compare. Damaged input has to end in an archive
 * exception with the expected cause, whether a length lies, a reference points nowhere or the
 * nesting is too deep. The later tests cover files on a device, where writes are gathered first,
 * and the version limits that come from the document.
 */
#include "core/Archive.h"
#include "core/ArchiveFile.h"
#include "core/MemFile2.h"
#include "tests/core/ArchiveTestClasses.h"

#include <QBuffer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Two digits make one byte, in stream order, so a 16-bit 0x8003 is spelled 0380.
QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex));
}

// The bytes are taken while the archive is still open and without a Flush, so this suits a memory
// file, where writes do not wait for one.
QByteArray Store(const std::function<void(CArchive&)>& write)
{
    CMemFile file;
    CArchive ar(file, CArchive::store);
    write(ar);
    return file.Data();
}

// Runs the reader over the bytes; the cause of the archive exception it ends in, or -1.
int ReadCause(const QByteArray& bytes, const std::function<void(CArchive&)>& read)
{
    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load);
    try {
        read(ar);
    } catch (const CArchiveException& e) {
        // Only archive exceptions become a cause; another kind leaves this function and fails the
        // test. The -1 below therefore means the reader finished.
        return e.GetCause();
    }
    return -1;
}

class ArchiveTest : public ::testing::Test {
protected:
    // Runs before each test of this fixture, because reading an object looks its class up by name.
    void SetUp() override { RegisterTestClasses(); }
};

TEST_F(ArchiveTest, PrimitivesAreLittleEndian)
{
    struct Case {
        const char* name;
        std::function<void(CArchive&)> write;
        const char* hex;
    };
    // The low byte comes first: -2 is 0xFFFFFFFE and gives fe ff ff ff, and 1.5 ends in f8 3f, its
    // sign and exponent bytes. WriteRaw copies memory as it lies, so the rectangle row matches
    // only where the machine itself is little-endian.
    const Case cases[] = {
        {"int32", [](CArchive& ar) { ar.WriteInt32(-2); }, "feffffff"},
        {"uint32", [](CArchive& ar) { ar.WriteUInt32(0xCEFABEBAu); }, "babeface"},
        {"uint16", [](CArchive& ar) { ar.WriteUInt16(0x1234); }, "3412"},
        {"double", [](CArchive& ar) { ar.WriteDouble(1.5); }, "000000000000f83f"},
        {"raw rect", [](CArchive& ar) { const std::int32_t r[4] = {1, 2, 3, -1}; ar.WriteRaw(r, sizeof r); },
         "010000000200000003000000ffffffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Store(c.write).toHex(), QByteArray(c.hex)) << c.name;

    // The values follow each other without padding: 4 + 2 + 8 bytes, which leaves nothing after
    // the third read.
    const QByteArray bytes = Hex("feffffff3412000000000000f83f");
    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load);
    EXPECT_EQ(ar.ReadInt32(), -2);
    EXPECT_EQ(ar.ReadUInt16(), 0x1234);
    EXPECT_EQ(ar.ReadDouble(), 1.5);
    EXPECT_EQ(ar.BytesLeft(), 0);
}

TEST_F(ArchiveTest, StringPrefixesByLength)
{
    struct Case {
        qsizetype length;
        const char* prefix;
    };
    // Lengths up to 254 take one byte. From 255 on, ff announces a 16-bit length, so 300 (0x012C)
    // becomes ff 2c 01. The 16-bit form stops at 65533, because ff fe ff marks wide text and ff ff
    // leads on to a 32-bit length; 65534 is thus the first to need seven prefix bytes.
    const Case cases[] = {
        {0, "00"},           {254, "fe"},           {255, "ffff00"},        {300, "ff2c01"},
        {65533, "fffdff"},   {65534, "fffffffeff0000"}, {70000, "ffffff70110100"},
    };
    for (const Case& c : cases) {
        const QString text(c.length, QLatin1Char('a'));
        const QByteArray bytes = Store([&](CArchive& ar) { ar.WriteString(text); });
        const QByteArray prefix = Hex(c.prefix);
        // The sizes must agree before the parts are compared, or the split between prefix and text
        // would be at the wrong place.
        ASSERT_EQ(bytes.size(), prefix.size() + c.length) << c.length;
        EXPECT_EQ(bytes.left(prefix.size()).toHex(), prefix.toHex()) << c.length;
        EXPECT_EQ(bytes.mid(prefix.size()), text.toLatin1()) << c.length;

        CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        CArchive ar(file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), text) << c.length;
    }
}

TEST_F(ArchiveTest, StringTextEncodings)
{
    // Written as UTF-8; the prefix counts bytes.
    EXPECT_EQ(Store([](CArchive& ar) { ar.WriteString(QStringLiteral("\u00e9\u20ac")); }).toHex(),
              QByteArray("05c3a9e282ac"));

    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
    };
    // After the marker ff fe ff comes an ordinary length prefix, here ff 2c 01 for 300. It counts
    // 16-bit units, not bytes, so 600 bytes follow.
    QByteArray wideLong = Hex("fffeffff2c01");
    for (int i = 0; i < 300; ++i)
        wideLong += Hex("e900");
    // Bytes that do not form valid UTF-8 are read as windows-1252 as a whole. In the third row c3
    // opens a two-byte sequence but 28 cannot continue it, so the text becomes two characters. In
    // the fourth, e9 opens a sequence that the string's end cuts off.
    const Case cases[] = {
        {"utf-8", Hex("03") + "a\xc3\xa9", QStringLiteral("a\u00e9")},
        {"windows-1252", Hex("0580e99fe481"), QStringLiteral("\u20ac\u00e9\u0178\u00e4\u0081")},
        {"broken utf-8 sequence", Hex("02c328"), QStringLiteral("\u00c3(")},
        {"windows-1252, high byte last", Hex("04") + "caf\xe9", QStringLiteral("caf\u00e9")},
        {"wide marker", Hex("fffeff02") + Hex("6800ac20"), QStringLiteral("h\u20ac")},
        {"wide marker, long", wideLong, QString(300, QChar(0xE9))},
        {"wide marker, empty", Hex("fffeff00"), QString()},
    };
    for (const Case& c : cases) {
        CMemFile file(c.bytes.constData(), static_cast<std::size_t>(c.bytes.size()));
        CArchive ar(file, CArchive::load);
        EXPECT_EQ(ar.ReadString(), c.text) << c.name;
        // Nothing may be left over; a wrong unit size or prefix length would show here even if the
        // text happened to match.
        EXPECT_EQ(ar.BytesLeft(), 0) << c.name;
    }
}

TEST_F(ArchiveTest, LyingLengthsAndCountsEndTheRead)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<void(CArchive&)> read;
    };
    const auto readString = [](CArchive& ar) { ar.ReadString(); };
    // Each item is said to take at least 4 bytes, which gives ReadCount a bound to test the count
    // against.
    const auto readCount = [](CArchive& ar) { ar.ReadCount(4); };
    // Each row promises more than it holds. The short string announces 10 bytes and has 3; the
    // wide one announces 5 units, which is 10 bytes, and also has 3. A count of 3 needs 12 bytes
    // where 4 remain. The huge count, 0x7FFFFFFF times 4, does not fit in 32 bits, so the check
    // must not wrap round.
    const Case cases[] = {
        {"short string", Hex("0a616263"), readString},
        {"uint16 length", Hex("ff00ff61"), readString},
        {"uint32 length", Hex("ffffffffffff7f61"), readString},
        {"uint64 length", Hex("ffffffffffffffffffffffffffff7f"), readString},
        {"wide length", Hex("fffeff05610062"), readString},
        {"wide uint64 length", Hex("fffeffffffffffffffffffffffffffffffffff"), readString},
        {"prefix cut", Hex("ffff"), readString},
        {"negative count", Hex("ffffffff"), readCount},
        {"count beyond the stream", Hex("0300000001000000"), readCount},
        {"huge count", Hex("ffffff7f"), readCount},
        {"raw block cut", Hex("010203"), [](CArchive& ar) { std::int32_t r[4]; ar.ReadRaw(r, sizeof r); }},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCause(c.bytes, c.read), CArchiveException::endOfFile) << c.name;
}

TEST_F(ArchiveTest, ObjectClassRecordsAndReferences)
{
    auto first = std::make_shared<TestNode>();
    first->name = QStringLiteral("x");
    first->value = 7;
    first->child = std::make_unique<TestLeaf>();
    first->child->name = QStringLiteral("y");
    static_cast<TestLeaf&>(*first->child).weight = 0.5;
    auto second = std::make_shared<TestNode>();
    TestBag bag;
    // The same node stands at positions 0 and 2 to force a back reference, and the null must keep
    // its place in the list.
    bag.items = {first, second, first, nullptr};

    // Classes and objects draw their indices from one counter that starts at 1. A new class is
    // ffff, schema, name length and name; a known class is its index with the top bit set, 0x8003
    // for class 3; an object already written is its plain index; null is 0. The bag's count of 4
    // follows its class record directly, since the object's own index is implied and not stored.
    const QByteArray bytes = Store([&](CArchive& ar) { ar.WriteObject(&bag); });
    // Bag: class 1, object 2; TestNode: class 3, object 4; TestLeaf: class 5, object 6;
    // the second node: class reference 0x8003, object 7; then a back reference to 4.
    const QByteArray expected = Hex("ffff00000700") + "TestBag" + Hex("04000000")
        + Hex("ffff00000800") + "TestNode" + Hex("0178") + Hex("07000000")
        + Hex("ffff00000800") + "TestLeaf" + Hex("0179") + Hex("00000000") + Hex("0000")
        + Hex("000000000000e03f")
        + Hex("0380") + Hex("00") + Hex("00000000") + Hex("0000")
        + Hex("0400") + Hex("0000");
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load);
    std::shared_ptr<CObject> read = ar.ReadSharedObject(&TestBag::kClass);
    auto* readBag = dynamic_cast<TestBag*>(read.get());
    ASSERT_NE(readBag, nullptr);
    ASSERT_EQ(readBag->items.size(), 4u);
    // Pointer equality is the point: the back reference has to give the same object, not a second
    // copy with equal fields.
    EXPECT_EQ(readBag->items[0], readBag->items[2]);
    EXPECT_EQ(readBag->items[3], nullptr);
    auto* node = dynamic_cast<TestNode*>(readBag->items[0].get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->name, QStringLiteral("x"));
    EXPECT_EQ(node->value, 7);
    // The child is declared as a TestNode, so this cast shows that the class named in the stream
    // was created.
    auto* leaf = dynamic_cast<TestLeaf*>(node->child.get());
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->name, QStringLiteral("y"));
    EXPECT_EQ(leaf->weight, 0.5);
    EXPECT_NE(dynamic_cast<TestNode*>(readBag->items[1].get()), nullptr);
    EXPECT_EQ(ar.BytesLeft(), 0);
}

TEST_F(ArchiveTest, BigIndicesUseTheEscape)
{
    // The count is chosen so that the indices after the empties no longer fit in 15 bits. The bag
    // takes 1 and 2 and the empty class 3, so the last empty is 4 + 32767 - 1 = 32770, or 0x8002.
    constexpr int kEmpties = 0x7FFF;
    TestBag bag;
    for (int i = 0; i < kEmpties; ++i)
        bag.items.push_back(std::make_shared<TestEmpty>());
    auto node = std::make_shared<TestNode>();
    bag.items.push_back(node);
    // A second, separate node has to refer back to a class whose index is already big, which tests
    // the escape for classes; the repeat of the first node tests it for objects.
    bag.items.push_back(std::make_shared<TestNode>());
    bag.items.push_back(node);
    bag.items.push_back(bag.items[5]);

    // The escape ff7f is followed by a 32-bit index. A class reference sets its top bit, so 0x8003
    // is stored as 0x80008003, while the object 0x8004 is stored as it is. The last item is an
    // empty with index 4 + 5 = 9, which still uses the short form.
    const QByteArray bytes = Store([&](CArchive& ar) { ar.WriteObject(&bag); });
    // Empties take 4 .. 0x8002; the node class 0x8003, the first node 0x8004.
    const QByteArray tail = Hex("ff7f03800080") + Hex("00") + Hex("00000000") + Hex("0000")
        + Hex("ff7f04800000") + Hex("0900");
    EXPECT_EQ(bytes.right(tail.size()).toHex(), tail.toHex());

    CMemFile file(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    CArchive ar(file, CArchive::load);
    std::shared_ptr<CObject> read = ar.ReadSharedObject(&TestBag::kClass);
    auto& items = static_cast<TestBag&>(*read).items;
    ASSERT_EQ(items.size(), static_cast<std::size_t>(kEmpties + 4));
    EXPECT_EQ(items[kEmpties], items[kEmpties + 2]);
    // Equal fields must not merge two nodes that were written as separate objects.
    EXPECT_NE(items[kEmpties], items[kEmpties + 1]);
    EXPECT_TRUE(items[kEmpties + 1]->IsKindOf(&TestNode::kClass));
    EXPECT_EQ(items[kEmpties + 3], items[5]);
}

TEST_F(ArchiveTest, BadObjectsFailWithTheirCause)
{
    const auto readNode = [](CArchive& ar) { ar.ReadObject(&TestNode::kClass); };
    const auto readAny = [](CArchive& ar) { ar.ReadObject(nullptr); };
    // Writing needs no registration; the failure comes only when the name is looked up on reading.
    TestUnregistered unregistered;
    TestEmpty empty;
    // A whole node with an empty name, value 0 and no child. Read first, it makes its class index
    // 1 and its object index 2, which the rows that append a reference rely on.
    const QByteArray nodeRecord = Hex("ffff00000800") + "TestNode" + Hex("00") + Hex("00000000") + Hex("0000");

    struct Case {
        const char* name;
        QByteArray bytes;
        std::function<void(CArchive&)> read;
        int cause;
    };
    // Rows with a single reference find no indices in use, so even a small number points at
    // nothing. After nodeRecord, 0x8002 asks for a class where the node sits, and 1 asks for an
    // object where the class sits. ReadObject gives its object to one owner, so a later reference
    // to 2 cannot be met. The name of 64 characters is refused although all of its bytes are
    // present.
    const Case cases[] = {
        {"unknown class", Store([&](CArchive& ar) { ar.WriteObject(&unregistered); }), readAny,
         CArchiveException::badClass},
        {"wrong schema", Hex("ffff00000d00") + "TestSchemaOne", readAny, CArchiveException::badSchema},
        {"other schema of a registered class", Hex("ffff01000800") + "TestNode", readAny,
         CArchiveException::badSchema},
        {"wrong kind", Store([&](CArchive& ar) { ar.WriteObject(&empty); }), readNode,
         CArchiveException::badClass},
        {"empty class name", Hex("ffff00000000"), readAny, CArchiveException::badClass},
        {"class name too long", Hex("ffff00004000") + QByteArray(64, 'A'), readAny, CArchiveException::badClass},
        {"reference to nothing", Hex("0500"), readAny, CArchiveException::badIndex},
        {"big reference to nothing", Hex("ff7fffffff7f"), readAny, CArchiveException::badIndex},
        {"class reference to nothing", Hex("0580"), readAny, CArchiveException::badIndex},
        {"class reference to class 0", Hex("0080"), readAny, CArchiveException::badIndex},
        {"class reference to an object", nodeRecord + Hex("0280"),
         [](CArchive& ar) { ar.ReadObject(nullptr); ar.ReadObject(nullptr); }, CArchiveException::badIndex},
        {"object reference to a class", nodeRecord + Hex("0100"),
         [](CArchive& ar) { ar.ReadSharedObject(nullptr); ar.ReadSharedObject(nullptr); },
         CArchiveException::badIndex},
        {"second owner of one object", nodeRecord + Hex("0200"),
         [](CArchive& ar) { ar.ReadObject(nullptr); ar.ReadObject(nullptr); }, CArchiveException::badIndex},
        // The node's child refers to the node itself, which is not read yet.
        {"self reference", Hex("ffff00000800") + "TestNode" + Hex("00") + Hex("00000000") + Hex("0200"), readAny,
         CArchiveException::badIndex},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadCause(c.bytes, c.read), c.cause) << c.name;
}

TEST_F(ArchiveTest, DeepNestingFailsWithoutExhaustingTheStack)
{
    // A node without its child field, which is its last one. Each node appended below stands in
    // that place and is left open in the same way, so the records nest instead of following each
    // other.
    QByteArray bytes = Hex("ffff00000800") + "TestNode" + Hex("00") + Hex("00000000");
    for (int i = 0; i < 100000; ++i)
        bytes += Hex("0180") + Hex("00") + Hex("00000000");
    // One null closes the innermost child, and with it the whole chain.
    bytes += Hex("0000");
    EXPECT_EQ(ReadCause(bytes, [](CArchive& ar) { ar.ReadObject(nullptr); }), CArchiveException::genericError);

    // Nesting within the limit reads.
    QByteArray shallow = Hex("ffff00000800") + "TestNode" + Hex("00") + Hex("00000000");
    // Starts at 1 because the outer node already counts as a level; the chain then holds exactly
    // kMaxObjectDepth nodes.
    for (int i = 1; i < CArchive::kMaxObjectDepth; ++i)
        shallow += Hex("0180") + Hex("00") + Hex("00000000");
    shallow += Hex("0000");
    EXPECT_EQ(ReadCause(shallow, [](CArchive& ar) { ar.ReadObject(nullptr); }), -1);
}

TEST_F(ArchiveTest, EveryTruncationEndsInEndOfFile)
{
    // The 300-character name needs a three-byte prefix, so some cuts fall inside a prefix. The
    // nested nodes and the repeated leaf add cuts inside class records and references.
    auto root = std::make_unique<TestNode>();
    root->name = QString(300, QLatin1Char('n'));
    root->child = std::make_unique<TestLeaf>();
    root->child->child = std::make_unique<TestNode>();
    TestBag bag;
    bag.items = {std::make_shared<TestEmpty>(), std::make_shared<TestLeaf>()};
    bag.items.push_back(bag.items[1]);
    const QByteArray bytes = Store([&](CArchive& ar) {
        ar.WriteObject(root.get());
        ar.WriteObject(&bag);
        ar.WriteString(QStringLiteral("tail \u00e9"));
        ar.WriteDouble(2.0);
    });
    const auto read = [](CArchive& ar) {
        ar.ReadObject(&TestNode::kClass);
        ar.ReadSharedObject(&TestBag::kClass);
        ar.ReadString();
        ar.ReadDouble();
    };
    // The complete bytes must read without error first; otherwise a fault in the reader could pass
    // for the effect of a cut.
    ASSERT_EQ(ReadCause(bytes, read), -1);
    // The loop stops before the full size, which is the one length that succeeds. ASSERT ends it
    // at the first bad cut, so the message names the shortest one.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        ASSERT_EQ(ReadCause(bytes.left(cut), read), CArchiveException::endOfFile) << "cut at " << cut;
}

TEST_F(ArchiveTest, ReadOnlyMemoryFileRefusesWriting)
{
    const char bytes[] = "abc";
    CMemFile2 file(bytes, 3);
    EXPECT_EQ(file.GetFilePath(), QStringLiteral("Z:\\1.ovt"));
    CArchive ar(file, CArchive::store);
    try {
        // The refusal is expected from the write itself, with no Flush. FAIL is reached only if
        // nothing was thrown.
        ar.WriteInt32(1);
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::genericError);
    }
}

TEST_F(ArchiveTest, DeviceFileWritesEverythingInOrder)
{
    // Small values, a block larger than the write gathering, then small values again; the
    // position and length count what is written but not yet on the device.
    const QByteArray big(200 * 1024, 'b');
    // Declared outside the block below because it must outlive the file, which still hands over
    // bytes when it is destroyed.
    QBuffer buffer;
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    {
        CDeviceFile file(buffer, QString());
        CArchive ar(file, CArchive::store);
        for (int i = 0; i < 30000; ++i)
            ar.WriteInt32(i);
        // 30000 values of 4 bytes make 120000, whether or not they have reached the device.
        EXPECT_EQ(file.GetPosition(), 120000);
        EXPECT_EQ(file.GetLength(), 120000);
        ar.WriteRaw(big.constData(), static_cast<std::size_t>(big.size()));
        ar.WriteInt32(-7);
        EXPECT_EQ(file.GetPosition(), 120004 + big.size());
        // A seek hands the gathered bytes over first; reading back finds them.
        ASSERT_TRUE(file.Seek(119996));
        std::int32_t last = 0;
        ASSERT_EQ(file.Read(&last, 4), 4);
        EXPECT_EQ(last, 29999);
        // The seek back to the end is needed before writing again, as the read left the position
        // at 120000, where the next value would overwrite the big block.
        ASSERT_TRUE(file.Seek(120004 + big.size()));
        ar.WriteInt32(42); // left for the file to hand over when it goes
    }
    // Looked at only after the block has closed, since the final 42 reaches the buffer when the
    // file goes. The total is 120000 + 204800 + two values of 4 bytes.
    const QByteArray& data = buffer.data();
    ASSERT_EQ(data.size(), 120008 + big.size());
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(data.constData() + 4 * 12345), 12345);
    EXPECT_EQ(data.mid(120000, big.size()), big);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(data.constData() + 120000 + big.size()), -7);
    EXPECT_EQ(qFromLittleEndian<std::int32_t>(data.constData() + 120004 + big.size()), 42);

    // A file read back sees the device's whole length from the start.
    buffer.close();
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    CDeviceFile reader(buffer, QString());
    EXPECT_EQ(reader.GetLength(), data.size());
    CArchive in(reader, CArchive::load);
    EXPECT_EQ(in.ReadInt32(), 0);
    EXPECT_EQ(in.BytesLeft(), data.size() - 4);
}

TEST_F(ArchiveTest, DeviceFileWriteFailureReachesTheArchive)
{
    // Gathered writes that the device refuses still end the archive in an error.
    QBuffer buffer;
    // Opened for reading only, so the device refuses the bytes when they are handed over.
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    CDeviceFile file(buffer, QString());
    CArchive ar(file, CArchive::store);
    try {
        ar.WriteInt32(1);
        // A gathered write can succeed at first; the Flush makes the device's refusal surface
        // inside the try block.
        ar.Flush();
        FAIL() << "no exception";
    } catch (const CArchiveException& e) {
        EXPECT_EQ(e.GetCause(), CArchiveException::genericError);
    }
}

TEST_F(ArchiveTest, LoadingVersionComesFromTheDocument)
{
    // An empty file will do, because the version is asked of the document and is not read from the
    // bytes. Without a document the answer is 18.0.
    CMemFile file;
    CArchive ar(file, CArchive::load);
    EXPECT_EQ(GetLoadingVersion(ar), 18.0);
    FakeArchiveDocument document;
    ar.SetDocument(&document);
    for (double version : {0.0, -1.0, 18.5, 19.0}) {
        // The document is attached once and then changed, so the archive has to ask it again on
        // each check. Zero, negative versions and anything above 18.0 are refused, while 18.0
        // itself is accepted.
        document.version = version;
        EXPECT_THROW(CheckLoadingVersion(ar), CArchiveException) << version;
    }
    for (double version : {1.0, 14.0, 18.0}) {
        document.version = version;
        EXPECT_EQ(GetLoadingVersion(ar), version);
        EXPECT_NO_THROW(CheckLoadingVersion(ar)) << version;
    }
}

TEST(ClassRegistryTest, RefusesConflictingRecords)
{
    // Takes a name already in use but creates another class, so accepting it would change what
    // stored TestNode records load as. Both records are static because the registry hands back the
    // address of a record, as the Find check below shows.
    static const CRuntimeClass other{"TestNode", 0, &CreateObjectOf<TestEmpty>, nullptr};
    static const CRuntimeClass noFactory{"TestNoFactory", 0, nullptr, nullptr};
    // This test does not use the fixture, so it has to register the classes itself.
    RegisterTestClasses();
    EXPECT_TRUE(CClassRegistry::Instance().Register(TestNode::kClass));
    EXPECT_FALSE(CClassRegistry::Instance().Register(other));
    EXPECT_FALSE(CClassRegistry::Instance().Register(noFactory));
    EXPECT_EQ(CClassRegistry::Instance().Find("TestNode"), &TestNode::kClass);
    // The lookup is case-sensitive.
    EXPECT_EQ(CClassRegistry::Instance().Find("testnode"), nullptr);
    EXPECT_EQ(std::size(kModelClassNames), 18u);
}

} // namespace
