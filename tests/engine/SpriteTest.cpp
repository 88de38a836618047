/*
 * Checks how pictures and sprite sheets are loaded, shared and dropped. The fixture builds a
 * temporary folder with one good PNG and two broken files, points FileUtils at it and collects log
 * lines and message boxes. Sprites then load through the texture and frame caches, and the purge
 * calls show who still holds a texture or a frame. Pool references count as use, so a frame must
 * run before a purge can find released sprites gone.
 */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "EngineFixture.h"
#include "engine/FileUtils.h"
#include "engine/Image.h"
#include "engine/Log.h"
#include "engine/MessageBox.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

using namespace engine;

namespace {
class SpriteTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/engine_sprite_XXXXXX";
        dir = mkdtemp(tmpl);
        // The current instance goes before a folder-backed one takes its place. The same folder
        // serves for reading and writing, so saved pictures can be loaded by their bare names.
        delete FileUtils::getInstance();
        FileUtils::setDelegate(new FileUtilsFolder(dir, dir));
        // The sink captures this fixture, so TearDown has to put the old one back before the
        // fixture is gone.
        oldSink = setLogSink([this](const std::string& l) { logs.push_back(l); });
        clearMessageBoxes();
        // A 64 x 32 picture, red on the left half.
        Image* img = new Image();
        img->initWithSize(64, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                // Four bytes per pixel: red is set here and alpha on the next line. x stops at 32,
                // so the right half stays zero, which a later pixel check relies on.
                img->data()[(y * 64 + x) * 4] = 255;
                img->data()[(y * 64 + x) * 4 + 3] = 255;
            }
        ASSERT_TRUE(img->saveToFile("good.png"));
        img->release();
        // Half of a real PNG starts like a valid picture and fails only once its data runs out.
        // The text file fails from its first byte.
        std::string bytes = FileUtils::getInstance()->getStringFromFile("good.png");
        write("truncated.png", bytes.substr(0, bytes.size() / 2));
        write("text.png", "this is not a picture");
    }
    void TearDown() override {
        // The engine goes down while the sink still points at this fixture, so its last messages
        // land in logs.
        EngineTest::TearDown();
        setLogSink(oldSink);
        clearMessageBoxes();
        FileUtils::destroyInstance();
        std::string cmd = "rm -rf '" + dir + "'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    void write(const std::string& name, const std::string& content) {
        // Binary mode keeps the PNG bytes unchanged.
        std::ofstream(dir + "/" + name, std::ios::binary) << content;
    }
    std::string dir;
    std::vector<std::string> logs;
    LogSink oldSink;
};
}  // namespace

TEST_F(SpriteTest, GoodMissingAndBrokenPictures) {
    TextureCache* cache = Director::getInstance()->getTextureCache();
    struct {
        const char* file;
        bool loads;
    } cases[] = {{"good.png", true}, {"missing.png", false}, {"truncated.png", false}, {"text.png", false}};
    // A failed load gives a null sprite, exactly one log line and no cache entry. A good one logs
    // nothing and is cached under its file name.
    for (auto& c : cases) {
        logs.clear();
        Sprite* s = Sprite::create(c.file);
        EXPECT_EQ(s != nullptr, c.loads) << c.file;
        EXPECT_EQ(logs.size(), c.loads ? 0u : 1u) << c.file;
        EXPECT_EQ(cache->getTextureForKey(c.file) != nullptr, c.loads);
    }
    Texture2D* t = cache->addImage("good.png");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->getPixelsWide(), 64);
    EXPECT_EQ(t->getPixelsHigh(), 32);
    EXPECT_EQ(t->getPixels()[0], 255);
    // Pixel 40 of the first row lies beyond the red half, which ends at pixel 31.
    EXPECT_EQ(t->getPixels()[(40) * 4], 0);
    EXPECT_TRUE(t->isAntialias());
    t->setAliasTexParameters();
    EXPECT_FALSE(t->isAntialias());

    Sprite* s = Sprite::create("good.png", Rect(0, 0, 16, 8));
    ASSERT_NE(s, nullptr);
    // The size comes from the rectangle, not from the 64 x 32 texture.
    EXPECT_EQ(s->getContentSize(), Size(16, 8));
    EXPECT_EQ(s->getTexture(), t);
    s->retain();
    // The sprite holds the texture: only the unused one would go (none here but the one).
    EXPECT_EQ(cache->removeUnusedTextures(), 0u);
    s->setOpacity(128);
    s->setColor(Color3B(10, 20, 30));
    EXPECT_EQ(s->getQuadColor(), Color4B(10, 20, 30, 128));
    s->setFlippedX(true);
    EXPECT_TRUE(s->isFlippedX());
    s->release();
    // The release alone is not enough: the pool still holds this sprite and the one from the
    // loop's good.png case, and both use the texture.
    Director::getInstance()->mainLoop(0.f);  // drains the pool: the sprites go
    EXPECT_EQ(cache->removeUnusedTextures(), 1u);
    EXPECT_EQ(cache->size(), 0u);

    Sprite* empty = Sprite::create();
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTexture(), nullptr);
    EXPECT_EQ(empty->getContentSize(), Size(0, 0));
}

TEST_F(SpriteTest, SheetsAndFrames) {
    write("units.json", R"({"format": "isogame-sheet", "version": 1, "texture": "good.png", "frames": [
        {"name": "a.png", "x": 0, "y": 0, "w": 16, "h": 16},
        {"name": "b.png", "x": 16, "y": 0, "w": 8, "h": 16, "rotated": true, "offsetX": 1, "offsetY": -1,
         "sourceW": 12, "sourceH": 20},
        {"name": "outside.png", "x": 60, "y": 0, "w": 16, "h": 16},
        {"name": "", "x": 0, "y": 0, "w": 1, "h": 1},
        {"x": 0, "y": 0, "w": 1, "h": 1},
        {"name": "zero.png", "x": 0, "y": 0, "w": 0, "h": 4},
        {"name": "bad.png", "x": "0", "y": 0, "w": 4, "h": 4}
    ]})");
    write("untagged.json", R"({"texture": "good.png", "frames": []})");
    write("broken.json", R"({"format": "isogame-sheet", "version": 1, "frames": [ {"name": )");
    write("notex.json", R"({"format": "isogame-sheet", "version": 1, "texture": "missing.png", "frames": []})");

    SpriteFrameCache* fc = SpriteFrameCache::getInstance();
    EXPECT_TRUE(fc->addSpriteFramesWithFile("units.json"));
    EXPECT_EQ(fc->size(), 2u);
    // Skipped are the frame reaching x = 76 in a picture 64 wide, the empty name, the absent name,
    // the zero width and the x given as a string.
    EXPECT_EQ(logs.size(), 5u);  // five frames skipped
    // In turn: no format tag, JSON cut off in the middle, a picture that does not exist, and no
    // file at all. Each raises one message box, while the skipped frames above are only logged.
    struct {
        const char* sheet;
        bool ok;
    } refused[] = {{"untagged.json", false}, {"broken.json", false}, {"notex.json", false}, {"none.json", false}};
    for (auto& r : refused) EXPECT_EQ(fc->addSpriteFramesWithFile(r.sheet), r.ok) << r.sheet;
    ASSERT_EQ(messageBoxes().size(), 4u);
    EXPECT_EQ(messageBoxes()[0].title, "error");

    SpriteFrame* b = fc->getSpriteFrameByName("b.png");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->isRotated());
    EXPECT_EQ(b->getOriginalSize(), Size(12, 20));
    Sprite* s = Sprite::createWithSpriteFrameName("b.png");
    ASSERT_NE(s, nullptr);
    // A frame with a source size reports that, 12 x 20, and not its 8 x 16 area in the sheet.
    // a.png has none and falls back to its own 16 x 16.
    EXPECT_EQ(s->getContentSize(), Size(12, 20));
    EXPECT_TRUE(s->isFrameDisplayed(b));
    s->setSpriteFrame("a.png");
    EXPECT_EQ(s->getContentSize(), Size(16, 16));
    EXPECT_FALSE(s->isFrameDisplayed(b));
    EXPECT_EQ(Sprite::createWithSpriteFrameName("nope.png"), nullptr);
    s->retain();
    Director::getInstance()->mainLoop(0.f);
    // The sprite holds the texture, not the frames: both frames are unused.
    EXPECT_EQ(fc->removeUnusedSpriteFrames(), 2u);
    EXPECT_EQ(Director::getInstance()->getTextureCache()->removeUnusedTextures(), 0u);
    s->release();
    EXPECT_EQ(Director::getInstance()->getTextureCache()->removeUnusedTextures(), 1u);
    // The purge must also forget that the sheet was read, or this call would leave the cache
    // empty.
    EXPECT_TRUE(fc->addSpriteFramesWithFile("units.json"));  // read again after the purge
    EXPECT_EQ(fc->size(), 2u);
}
