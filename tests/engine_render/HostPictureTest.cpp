/*
 * Checks the script's picture commands twice over: first as parsed data, then through whole host
 * runs, where the PNG files left in a scratch folder show which frames were saved.
 */
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/Host.h"
#include "engine/Image.h"
#include "engine/InputScript.h"

TEST(HostPictures, WrittenEveryNFramesAndOnRequest) {
    engine::InputScript s = engine::InputScript::parse("pictures 3\nat 2 picture\nat 2 picture 1\npictures x\n");
    EXPECT_EQ(s.picturesEvery, 3);
    ASSERT_EQ(s.commands.size(), 1u);
    EXPECT_EQ(s.commands[0].kind, engine::InputCommand::Kind::Picture);
    // The two errors are the picture command with an argument and the count that is no number; the
    // latter leaves the earlier 3 in place.
    EXPECT_EQ(s.errors.size(), 2u);

    char tmpl[] = "/tmp/host_pictures_XXXXXX";
    std::string out = mkdtemp(tmpl);
    host::Options o;
    o.outDir = out;
    // Every second of four frames gives 2 and 4 and the request adds 3, so frame 1 must have no
    // file.
    o.scriptText = "frame 64 48\nframes 4\npictures 2\nat 3 picture\n";
    host::Host h;
    ASSERT_EQ(h.run(o), 0);
    for (const char* f : {"frame_00002.png", "frame_00003.png", "frame_00004.png"}) {
        engine::Image* img = new engine::Image();
        EXPECT_TRUE(img->initWithImageFile(out + "/frames/" + f)) << f;
        EXPECT_EQ(img->getWidth(), 64);
        EXPECT_EQ(img->getHeight(), 48);
        img->release();
    }
    EXPECT_NE(access((out + "/frames/frame_00001.png").c_str(), F_OK), 0);
    bool traced = false;
    for (const std::string& l : h.trace()) traced |= l.find("picture frames/frame_00003.png") != std::string::npos;
    EXPECT_TRUE(traced);

    // Without an output folder nothing is written and the run goes on.
    host::Options quiet;
    quiet.scriptText = "frames 2\nat 1 picture\n";
    host::Host q;
    EXPECT_EQ(q.run(quiet), 0);
    std::string cmd = "rm -rf '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
