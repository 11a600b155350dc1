// thumbnail_registry_test.cpp: the store of seek-preview pictures: keys, the
// 256-picture bound with oldest-first eviction, replacement in place, and
// stores from several threads at once.
#include "core/src/thumbnails/thumbnail_registry.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace palomerine::core::thumbnails {
namespace {

SharedJpeg jpeg(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

TEST(ThumbnailRegistry, KeysAndPathsJoinSerialAndTime) {
  EXPECT_EQ(thumbnail_key(0, 0), "0-0");
  EXPECT_EQ(thumbnail_key(1, 0), "1-0");
  EXPECT_EQ(thumbnail_key(3, 250), "3-250");
  EXPECT_EQ(thumbnail_key(UINT64_MAX, 18446744073709551615u), "18446744073709551615-18446744073709551615");
  EXPECT_EQ(thumbnail_path("3-250"), "/thumbnail/3-250.jpg");
  EXPECT_EQ(thumbnail_path(""), "/thumbnail/.jpg");
}

TEST(ThumbnailRegistry, ReadsFindOnlyWhatWasStored) {
  ThumbnailRegistry registry;
  EXPECT_EQ(registry.copy_jpeg("0-0"), std::nullopt);
  registry.store("0-0", jpeg(std::string("\xff\xd8\0\xff\xd9", 5)));
  EXPECT_EQ(registry.copy_jpeg("0-0"), std::string("\xff\xd8\0\xff\xd9", 5));  // bytes, a NUL included
  EXPECT_EQ(registry.copy_jpeg("0-1"), std::nullopt);
  EXPECT_EQ(registry.copy_jpeg(""), std::nullopt);
}

TEST(ThumbnailRegistry, The257thKeyEvictsTheOldest) {
  ThumbnailRegistry registry;
  for (std::uint64_t i = 0; i < kThumbnailRegistryCapacity; ++i) registry.store(thumbnail_key(0, i), jpeg("x"));
  EXPECT_EQ(registry.size(), 256u);
  EXPECT_TRUE(registry.copy_jpeg("0-0").has_value());

  registry.store("1-0", jpeg("new"));
  EXPECT_EQ(registry.size(), 256u);
  EXPECT_EQ(registry.copy_jpeg("0-0"), std::nullopt);
  EXPECT_TRUE(registry.copy_jpeg("0-1").has_value());  // now the oldest
  registry.store("1-1", jpeg("newer"));
  EXPECT_EQ(registry.copy_jpeg("0-1"), std::nullopt);
  EXPECT_EQ(registry.copy_jpeg("1-0"), "new");
}

TEST(ThumbnailRegistry, StoringAKeyAgainReplacesItsPictureInPlace) {
  ThumbnailRegistry registry;
  registry.store("a", jpeg("old"));
  registry.store("b", jpeg("b"));
  registry.store("a", jpeg("new"));
  EXPECT_EQ(registry.size(), 2u);
  EXPECT_EQ(registry.copy_jpeg("a"), "new");
  // "a" kept its place as the oldest key: the next overflow takes it, not "b".
  for (std::uint64_t i = 0; i < kThumbnailRegistryCapacity - 1; ++i) registry.store(thumbnail_key(9, i), jpeg("x"));
  EXPECT_EQ(registry.copy_jpeg("a"), std::nullopt);
  EXPECT_EQ(registry.copy_jpeg("b"), "b");
}

TEST(ThumbnailRegistry, ConcurrentStoresKeepTheBound) {
  ThumbnailRegistry registry;
  std::vector<std::thread> threads;
  for (std::uint64_t t = 0; t < 8; ++t) {
    threads.emplace_back([&registry, t] {
      for (std::uint64_t i = 0; i < 500; ++i) {
        registry.store(thumbnail_key(t, i), jpeg("p"));
        (void)registry.copy_jpeg(thumbnail_key(t, i / 2));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(registry.size(), kThumbnailRegistryCapacity);
  // Each thread's last picture is among the newest 256 only if few came after
  // it; the very last store of some thread always is.
  std::size_t last_pictures = 0;
  for (std::uint64_t t = 0; t < 8; ++t) last_pictures += registry.copy_jpeg(thumbnail_key(t, 499)).has_value();
  EXPECT_GE(last_pictures, 1u);
}

}  // namespace
}  // namespace palomerine::core::thumbnails
