#pragma once
// Test support: a post-processing job hands its raw file back once it has read it whole
// (before the final file is there), the final file is the same whether the raw file goes then
// or stays, and a raw file cut short is never handed back nor leaves a final file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/services/background_release.h"

namespace post_test {

inline std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// Runs `post(job)` on the raw bytes `raw` written whole and cut by `cut` bytes into `folder`
/// (anything that names a file by `folder / name`);
/// `kept` is the final file the job wrote from the raw file left in place.
template <class Job, class Folder, class Post>
void ExpectRawHandedBackOnceReadWhole(Job& job, const Folder& folder, const std::string& raw, std::size_t cut,
                                      const std::string& kept, Post post) {
  for (const bool whole : {true, false}) {
    SCOPED_TRACE(whole ? "whole" : "cut short");
    const std::filesystem::path rawPath = folder / (whole ? "whole.raw" : "cut.raw");
    std::ofstream(rawPath, std::ios::binary) << (whole ? raw : raw.substr(0, raw.size() - cut));
    job.rawPath = rawPath.string();
    job.finalPath = (folder / (whole ? "whole.fin" : "cut.fin")).string();
    int handedBack = 0;
    kv::base::BackgroundReleases scope;
    job.rawDone = [&] {
      ++handedBack;
      EXPECT_FALSE(std::filesystem::exists(job.finalPath));
      kv::base::RemoveFileInBackground(rawPath);
    };
    if (whole) EXPECT_NO_THROW(post(job));
    else EXPECT_ANY_THROW(post(job));
    kv::base::WaitForBackgroundReleases();
    EXPECT_EQ(handedBack, whole ? 1 : 0);
    EXPECT_EQ(std::filesystem::exists(rawPath), !whole);
    if (whole) EXPECT_EQ(FileText(job.finalPath), kept);
    else EXPECT_FALSE(std::filesystem::exists(job.finalPath));
  }
}

}  // namespace post_test
