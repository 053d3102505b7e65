/*
 * Feeds byte streams to HelperRequestReader and checks the requests it cuts from them. Bytes enter
 * through feed, descriptors through feed_fd, and next hands out one request at a time until it
 * reports that nothing whole is left or that the stream is refused. A start line gives the length
 * of the payload that follows it; the other requests are a line alone.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine_helper/protocol.hpp"

namespace korven {
namespace {

using engine_helper::HelperRequestReader;

// The requests in `bytes` fed in pieces of `step`, as "line|payload" each; "!" and the reason
// where the stream is refused.
std::vector<std::string> requests(std::string_view bytes, std::size_t step) {
  HelperRequestReader reader;
  std::vector<std::string> out;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    reader.feed(bytes.substr(at, step));
    // One piece may complete several requests, so the reader is drained before more is fed. next
    // has three outcomes: an error, an empty optional when more bytes are needed, or a request.
    for (;;) {
      auto request = reader.next();
      if (!request) {
        out.push_back("!" + request.error());
        return out;
      }
      if (!*request) break;
      out.push_back((*request)->line + "|" + (*request)->payload);
    }
  }
  return out;
}

TEST(HelperRequestReader, CutsRequestsHoweverTheBytesArrive) {
  const struct {
    std::string bytes;
    std::vector<std::string> expected;
  } cases[] = {
      {"clear\npoll 3\nstart 2\n{}wait 3\n", {"clear|", "poll 3|", "start 2|{}", "wait 3|"}},
      {"start 3\na\nbrelease 1\n", {"start 3|a\nb", "release 1|"}},  // a payload may hold line ends
      {"started 3\nstartle\n", {"started 3|", "startle|"}},          // not starts: unknown requests
      {"poll 1", {}},                                                // not whole yet
      {"start 5\nab", {}},
      {"start\n", {"!a start without a payload length up to 4194304"}},
      {"start -1\n", {"!a start without a payload length up to 4194304"}},
      {"start 4194305\n", {"!a start without a payload length up to 4194304"}},
      {std::string(5000, 'x') + "\n", {"!a line over 4096 bytes"}},
  };
  // Single bytes split lines and payloads at every place, while the full size delivers everything
  // at once. For "start 2\n{}wait 3\n" the reader must take exactly two bytes as payload in each
  // case.
  for (const auto& c : cases)
    for (const std::size_t step : {std::size_t{1}, std::size_t{3}, c.bytes.size()}) {
      SCOPED_TRACE(c.bytes.substr(0, 40) + " in pieces of " + std::to_string(step));
      EXPECT_EQ(requests(c.bytes, step), c.expected);
    }
}

TEST(HelperRequestReader, ADescriptorGoesWithTheNextStartAlone) {
  HelperRequestReader reader;
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  reader.feed_fd(platform::linux_impl::UniqueFd(ends[0]));
  // A start with length 0 is whole at its line end, so all three requests are ready at once.
  reader.feed("poll 1\nstart 0\nstart 0\n");
  auto poll = reader.next();
  ASSERT_TRUE(poll && *poll);
  EXPECT_FALSE((*poll)->fd);
  auto first = reader.next();
  ASSERT_TRUE(first && *first);
  // The same descriptor number shows that ownership moved through the reader without a duplicate
  // being made.
  EXPECT_EQ((*first)->fd.get(), ends[0]);
  auto second = reader.next();
  ASSERT_TRUE(second && *second);
  EXPECT_FALSE((*second)->fd);
}

}  // namespace
}  // namespace korven
