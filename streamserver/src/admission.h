#pragma once
// The admission thread: the listening socket and every connection until it
// has said Hello. It keeps strangers cheap: few connections may wait for
// their Hello at once (a new one pushes out the one that waited longest),
// each must say it within the handshake time, what they send is held only as
// it arrives, and when the process has no file descriptor left, a waiting
// connection makes room or the newcomer is told why it is refused.
// A connection whose Hello is accepted is handed on, with whatever it sent
// after the Hello.

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "handoff.h"
#include "server_state.h"

namespace ravlo::streamserver {

class PendingConnection;

class Admission {
 public:
  using HandOn = std::function<void(Handoff)>;

  Admission(ServerState& state, HandOn handOn);
  ~Admission();  // stops
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  // Binds and listens; a failure says why in words a user can act on.
  Status listen(const boost::asio::ip::address& address, std::uint16_t port);
  std::uint16_t port() const { return mPort; }
  // Where it listens, as a client names it: "127.0.0.1:801", "[::1]:801".
  const std::string& where() const { return mWhere; }
  void start();
  void stop();
  double cpuSeconds();

  // For the pending connections (admission thread).
  ServerState& state() { return mState; }
  void admitted(PendingConnection& connection, Handoff handoff);
  void dropped(PendingConnection& connection);

 private:
  void accept();
  void accepted(boost::asio::ip::tcp::socket socket);
  void outOfDescriptors();
  void refuseWaiting();
  void evictOldest(const std::string& reason);
  void check();
  void forget(PendingConnection& connection);

  ServerState& mState;
  HandOn mHandOn;
  boost::asio::io_context mContext;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
  boost::asio::ip::tcp::acceptor mAcceptor;
  boost::asio::steady_timer mCheckTimer;
  boost::asio::steady_timer mRetryTimer;
  std::thread mThread;
  std::uint16_t mPort = 0;
  std::string mWhere;  // "address:port" as a client names it

  // The admission thread only.
  std::deque<std::shared_ptr<PendingConnection>> mPending;  // oldest first
  UniqueFd mReserve;  // a descriptor kept back to refuse a connection when none is left
  bool mOutOfDescriptors = false;
  std::size_t mRefused = 0;
};

}  // namespace ravlo::streamserver
