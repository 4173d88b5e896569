#pragma once
// Runs a function on an event loop's thread and waits for its result.

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace ravlo::streamserver {

// What `fn` returns when run on `context`'s thread; nullopt when it has not
// run within `timeout` or never will (the loop stopped).
template <typename Fn>
auto callOn(boost::asio::io_context& context, std::chrono::milliseconds timeout, Fn fn)
    -> std::optional<decltype(fn())> {
  using Result = decltype(fn());
  auto promise = std::make_shared<std::promise<Result>>();
  auto future = promise->get_future();
  boost::asio::post(context, [promise, fn = std::move(fn)]() mutable { promise->set_value(fn()); });
  if (future.wait_for(timeout) != std::future_status::ready) return std::nullopt;
  try {
    return future.get();
  } catch (const std::future_error&) {
    return std::nullopt;  // the loop was destroyed before it ran
  }
}

}  // namespace ravlo::streamserver
