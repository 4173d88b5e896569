/*
 * Serves the page over HTTP and streams evaluation passes to it over WebSocket, all on one thread
 * that runs mIo. An accepted connection starts as an HttpSession, which checks each request and
 * either answers it or hands its socket to a StreamSession. LookForPass takes passes from the tap,
 * SendPass encodes each once into a shared buffer, and each session sends it at its own speed.
 * Sessions, pool and status have no lock: they belong to the server's thread, and calls from other
 * threads reach them through net::post.
 */
#include "view_server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "pass_pace.h"
#include "request_check.h"
#include "view_messages.h"

namespace animhost::view {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;
using ORSDK2015::host::Status;

namespace {

constexpr std::size_t kHeaderLimit = 8 * 1024;
constexpr std::size_t kBodyLimit = 1024;  // GET and HEAD carry none
constexpr std::size_t kPageMessageLimit = 1024;
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr auto kIdleTimeout = std::chrono::seconds(30);
constexpr const char* kStreamPath = "/view/stream";

// One binary frame, shared by every page that sends it.
struct FrameBuffer {
  // Must not change while a session holds the buffer: a write may still be reading it.
  std::vector<std::uint8_t> bytes;
  std::uint32_t structureId = 0;
  // Travels with the frame, so a page can be sent the structure that fits this frame even when the
  // server already has a newer one.
  std::shared_ptr<const std::string> structureJson;
};

}  // namespace

class StreamSession;

class ViewServer::Impl {
 public:
  explicit Impl(ViewServerOptions options)
      : mOptions(std::move(options)), mAcceptor(mIo), mWake(mIo), mLookTimer(mIo) {}

  Status Start();
  void Stop();
  void SetStatus(std::string json);

  // Server thread only.
  void Accept();
  void AddSession(const std::shared_ptr<StreamSession>& session);
  void RemoveSession(StreamSession* session);
  // Takes the newest pass, if one came, and sends it; then looks again when
  // the next is due, or waits to be woken.
  void LookForPass();
  void SendPass(const PassSnapshot& pass);
  const std::shared_ptr<const std::string>& GetStatus() const { return mStatus; }
  const std::shared_ptr<FrameBuffer>& GetNewestFrame() const { return mNewest; }
  bool Answer(const std::string& path, ViewResource& resource) const;

  ViewServerOptions mOptions;
  // Declared before the acceptor, descriptor and timer, which use it and so must be destroyed
  // first.
  net::io_context mIo;
  tcp::acceptor mAcceptor;
  // Owns a duplicate of the tap's descriptor.
  net::posix::stream_descriptor mWake;
  net::steady_timer mLookTimer;
  PassPace mPace;
  std::unique_ptr<RequestCheck> mCheck;
  std::thread mThread;
  // The sessions this server has registered with the tap. Atomic because GetWatcherCount reads it
  // from other threads.
  std::atomic<int> mWatchers{0};
  unsigned short mPort = 0;

 private:
  std::shared_ptr<FrameBuffer> FreeBuffer();

  std::list<std::shared_ptr<StreamSession>> mSessions;
  // Frames a page no longer holds are written again; at most one per page
  // and one more are ever in use.
  std::vector<std::shared_ptr<FrameBuffer>> mPool;
  std::shared_ptr<FrameBuffer> mNewest;
  std::shared_ptr<const std::string> mStructureJson;
  std::uint32_t mStructureId = 0;
  std::shared_ptr<const std::string> mStatus;
};

// A page on /view/stream: structure, status and frames, one write at a time.
class StreamSession : public std::enable_shared_from_this<StreamSession> {
 public:
  StreamSession(tcp::socket socket, ViewServer::Impl& server) : mSocket(std::move(socket)), mServer(server) {}

  void Run(http::request<http::string_body> request) {
    // Pings keep a quiet page's connection; a page that answers none for the
    // idle time is gone and is closed.
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.idle_timeout = kIdleTimeout;
    timeouts.keep_alive_pings = true;
    mSocket.set_option(timeouts);
    mSocket.read_message_max(kPageMessageLimit);
    // A frame goes out as one message frame in one write, not in pieces of
    // the write buffer's size that the page must wait for one by one.
    mSocket.auto_fragment(false);
    // The session registers only once the handshake succeeded, so a failed one never counts as a
    // watcher. It starts with the latest status and frame, so a new page has something to show
    // before the next pass comes.
    mSocket.async_accept(request, [self = shared_from_this()](beast::error_code error) {
      if (error) return;
      self->mServer.AddSession(self);
      self->mStatus = self->mServer.GetStatus();
      self->mFrame = self->mServer.GetNewestFrame();
      self->Read();
      self->Pump();
    });
  }

  // Replaces a frame still waiting. A page that is slow to receive skips passes instead of falling
  // behind.
  void OfferFrame(const std::shared_ptr<FrameBuffer>& frame) {
    mFrame = frame;
    Pump();
  }
  void OfferStatus(const std::shared_ptr<const std::string>& status) {
    mStatus = status;
    Pump();
  }
  // Drops the connection without a WebSocket closing handshake. The pending read then fails, and
  // its handler removes the session.
  void Close() {
    beast::error_code ignored;
    beast::get_lowest_layer(mSocket).socket().close(ignored);
  }

 private:
  // What a page sends is dropped: the view only reads.
  void Read() {
    // A read must always be pending: Beast handles pings, pongs and the page's close while
    // reading. This handler is also the one place where a session ends its registration, whether
    // the page left or a write failed.
    mSocket.async_read(mIncoming, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) {
        self->mClosed = true;
        self->mServer.RemoveSession(self.get());
        return;
      }
      self->mIncoming.clear();
      self->Read();
    });
  }

  // The next message: the structure a waiting frame needs, then a changed
  // status, then the newest frame.
  void Pump() {
    // Beast allows one pending write per stream. Whatever is offered meanwhile waits in mFrame or
    // mStatus until the write's handler calls Pump again.
    if (mWriting || mClosed) return;
    // The frame stays in mFrame while its structure goes out. For a new page with a status and a
    // frame waiting, three calls of Pump send structure, status, frame.
    if (mFrame && mFrame->structureId != mStructureSent) {
      Write(true, mFrame->structureJson, net::buffer(*mFrame->structureJson));
      // Marked as sent when the write starts; if the write fails, the session is closed anyway.
      mStructureSent = mFrame->structureId;
    } else if (mStatus && mStatus != mStatusSent) {
      Write(true, mStatus, net::buffer(*mStatus));
      mStatusSent = mStatus;
    } else if (mFrame) {
      // Emptying mFrame lets a newer frame wait while this one is being written.
      std::shared_ptr<FrameBuffer> frame = std::move(mFrame);
      // Taken before the call, since the order in which arguments are evaluated would not
      // guarantee that frame is still set.
      const auto bytes = net::buffer(frame->bytes);
      Write(false, std::move(frame), bytes);
    }
  }

  // async_write does not copy the bytes, so the handler holds keep until the write is done. For a
  // frame this also keeps FreeBuffer from handing the buffer out again.
  void Write(bool text, std::shared_ptr<const void> keep, net::const_buffer bytes) {
    mWriting = true;
    mSocket.text(text);
    mSocket.async_write(bytes,
                        [self = shared_from_this(), keep = std::move(keep)](beast::error_code error, std::size_t) {
                          self->mWriting = false;
                          if (error) {
                            self->mClosed = true;
                            self->Close();
                            return;
                          }
                          self->Pump();
                        });
  }

  websocket::stream<beast::tcp_stream> mSocket;
  ViewServer::Impl& mServer;
  beast::flat_buffer mIncoming;
  bool mWriting = false;
  bool mClosed = false;
  std::shared_ptr<FrameBuffer> mFrame;  // waiting, newest only
  // 0 means none sent yet; the tap's structure ids start at 1.
  std::uint32_t mStructureSent = 0;
  std::shared_ptr<const std::string> mStatus;
  std::shared_ptr<const std::string> mStatusSent;
};

// One connection's HTTP requests until it becomes a stream or closes.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, ViewServer::Impl& server) : mStream(std::move(socket)), mServer(server) {}

  void Read() {
    // A parser serves one message only, so each request gets a new one. mBuffer is kept, as it may
    // already hold the start of the next request.
    mParser.emplace();
    mParser->header_limit(kHeaderLimit);
    mParser->body_limit(kBodyLimit);
    // The time runs on through the response, since Respond sets no limit of its own.
    mStream.expires_after(kRequestTimeout);
    http::async_read(mStream, mBuffer, *mParser,
                     [self = shared_from_this()](beast::error_code error, std::size_t) { self->OnRead(error); });
  }

 private:
  void OnRead(beast::error_code error) {
    // Also reached when the browser closes the connection or the time runs out. No further
    // operation is started, so the session is released.
    if (error) {
      beast::error_code ignored;
      mStream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      return;
    }
    http::request<http::string_body> request = mParser->release();
    const auto header = [&request](http::field field) {
      const beast::string_view value = request[field];
      return std::string_view(value.data(), value.size());
    };
    // Comes before any branch, so stream upgrades, files and dynamic resources all pass the same
    // check.
    const std::string refusal = mServer.mCheck->Refusal(header(http::field::host), header(http::field::origin));
    if (!refusal.empty()) return Respond(request, http::status::forbidden, "text/plain", refusal + "\n");
    const std::string path = RequestPath(std::string_view(request.target().data(), request.target().size()));
    if (websocket::is_upgrade(request)) {
      // Without a tap there are no passes to send, so no session is created; AddSession and
      // RemoveSession depend on that and use the tap unchecked.
      if (path != kStreamPath || !mServer.mOptions.tap) {
        return Respond(request, http::status::not_found, "text/plain", "no stream here\n");
      }
      // The stream has its own idle timeout. After release_socket this session has no connection
      // left and ends with the handler.
      mStream.expires_never();
      std::make_shared<StreamSession>(mStream.release_socket(), mServer)->Run(std::move(request));
      return;
    }
    if (request.method() != http::verb::get && request.method() != http::verb::head) {
      return Respond(request, http::status::method_not_allowed, "text/plain", "the view only reads\n");
    }
    ViewResource resource;
    if (!mServer.Answer(path, resource)) {
      return Respond(request, http::status::not_found, "text/plain", "nothing at " + path + "\n");
    }
    Respond(request, http::status::ok, resource.contentType, std::move(resource.body));
  }

  void Respond(const http::request<http::string_body>& request, http::status status, const std::string& type,
               std::string body) {
    // Shared with the handler, because the response must exist until async_write has finished.
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    response->set("X-Content-Type-Options", "nosniff");
    response->keep_alive(request.keep_alive());
    const bool head = request.method() == http::verb::head;
    response->body() = std::move(body);
    // Sets Content-Length from the body, so a HEAD body is cleared only afterwards: for a file of
    // 1200 bytes the header says 1200 and no body follows.
    response->prepare_payload();
    if (head) response->body().clear();
    http::async_write(mStream, *response,
                      [self = shared_from_this(), response, head](beast::error_code error, std::size_t) {
                        // Closing the sending side tells the browser that the response is complete
                        // when the connection is not kept.
                        if (error || !response->keep_alive()) {
                          beast::error_code ignored;
                          self->mStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          return;
                        }
                        self->Read();
                      });
  }

  beast::tcp_stream mStream;
  ViewServer::Impl& mServer;
  beast::flat_buffer mBuffer;
  std::optional<http::request_parser<http::string_body>> mParser;
};

// Each step runs only if those before it succeeded. On failure no thread is started, and Stop then
// has nothing to do.
Status ViewServer::Impl::Start() {
  beast::error_code error;
  const net::ip::address address = net::ip::make_address(mOptions.address, error);
  if (error) return Status::Error("the view's address \"" + mOptions.address + "\" is no IP address");
  const tcp::endpoint endpoint(address, mOptions.port);
  mAcceptor.open(endpoint.protocol(), error);
  if (!error) mAcceptor.set_option(net::socket_base::reuse_address(true), error);
  if (!error) mAcceptor.bind(endpoint, error);
  if (!error) mAcceptor.listen(net::socket_base::max_listen_connections, error);
  if (error) {
    return Status::Error("the view cannot listen on " + mOptions.address + ":" + std::to_string(mOptions.port) + ": " +
                         error.message());
  }
  // Asked from the socket because port 0 lets the system choose one; the allowed Host names need
  // the real number.
  mPort = mAcceptor.local_endpoint().port();
  mCheck = std::make_unique<RequestCheck>(mOptions.address, mPort);
  // This and LookForPass run on the caller's thread, which is sound because the server's thread
  // does not exist yet. Their handlers wait until mIo runs.
  Accept();
  if (mOptions.tap) {
    // The stream descriptor closes what it owns, so it gets a duplicate and the tap keeps its own.
    mWake.assign(::dup(mOptions.tap->GetWakeDescriptor()));
    LookForPass();
  }
  mThread = std::thread([this] {
    pthread_setname_np(pthread_self(), "animhost-view");
    // Returns when Stop stops mIo; until then the pending accept gives it work.
    mIo.run();
  });
  return Status::Ok();
}

void ViewServer::Impl::Stop() {
  // True before Start and after an earlier Stop, so the destructor may call it again. It must not
  // be called on the server's thread, which cannot join itself.
  if (!mThread.joinable()) return;
  // The sockets, the timer and the session list are used by the server's thread, so they are
  // closed there.
  net::post(mIo, [this] {
    beast::error_code ignored;
    mAcceptor.close(ignored);
    mWake.close(ignored);
    mLookTimer.cancel();
    for (const auto& session : mSessions) session->Close();
    mSessions.clear();
    mIo.stop();
  });
  mThread.join();
  if (mOptions.tap) {
    // Once mIo has stopped, the sessions' read handlers no longer run to call RemoveSession. With
    // 3 pages open, exchange gives 3 and the tap is released 3 times; otherwise the evaluation
    // would go on writing passes for nobody.
    for (int i = mWatchers.exchange(0); i > 0; --i) mOptions.tap->RemoveWatcher();
  }
}

void ViewServer::Impl::SetStatus(std::string json) {
  auto status = std::make_shared<const std::string>(std::move(json));
  net::post(mIo, [this, status = std::move(status)] {
    // An unchanged text keeps the old object, so the sessions' pointer comparison sees no change
    // and sends nothing.
    if (mStatus && *mStatus == *status) return;
    mStatus = status;
    for (const auto& session : mSessions) session->OfferStatus(mStatus);
  });
}

void ViewServer::Impl::Accept() {
  mAcceptor.async_accept([this](beast::error_code error, tcp::socket socket) {
    // Closing the acceptor in Stop ends the loop here; after other errors it accepts again.
    if (error == net::error::operation_aborted) return;
    if (!error) {
      // Sends small messages at once instead of holding them back to be joined with later ones.
      socket.set_option(tcp::no_delay(true), error);
      std::make_shared<HttpSession>(std::move(socket), *this)->Read();
    }
    Accept();
  });
}

void ViewServer::Impl::AddSession(const std::shared_ptr<StreamSession>& session) {
  mSessions.push_back(session);
  mWatchers.fetch_add(1, std::memory_order_relaxed);
  // The tap skips passes while it has no watcher, so the first page is what starts them.
  mOptions.tap->AddWatcher();
}

// Does nothing for a session no longer in the list, so the tap's count drops once per session. The
// caller must hold its own reference, because the erase releases the list's.
void ViewServer::Impl::RemoveSession(StreamSession* session) {
  for (auto at = mSessions.begin(); at != mSessions.end(); ++at) {
    if (at->get() != session) continue;
    mSessions.erase(at);
    mWatchers.fetch_sub(1, std::memory_order_relaxed);
    mOptions.tap->RemoveWatcher();
    return;
  }
}

void ViewServer::Impl::LookForPass() {
  // The snapshot is valid only until the next TakeNewest; SendPass has encoded it by the time it
  // returns.
  if (const PassSnapshot* pass = mOptions.tap->TakeNewest()) {
    mPace.Saw(pass->pass, pass->written);
    SendPass(*pass);
  }
  // With passes every 10 ms the first look comes 9.75 ms after the last pass was written, then one
  // every 0.1 ms until 12 ms. After that the thread parks.
  if (const auto next = mPace.NextLook(PassPace::Clock::now())) {
    mLookTimer.expires_at(*next);
    mLookTimer.async_wait([this](beast::error_code error) {
      // Stop cancels the timer, which arrives here as an error and ends the looking.
      if (!error) LookForPass();
    });
    return;
  }
  // False means that a pass came between the look above and parking. Posting the next look,
  // instead of calling it, lets other waiting handlers run and keeps the stack flat.
  if (!mOptions.tap->Park()) {
    net::post(mIo, [this] { LookForPass(); });
    return;
  }
  mWake.async_wait(net::posix::stream_descriptor::wait_read, [this](beast::error_code error) {
    if (error) return;
    // Cleared before the next look, since a descriptor left readable would end the next wait at
    // once.
    mOptions.tap->ClearWake();
    LookForPass();
  });
}

std::shared_ptr<FrameBuffer> ViewServer::Impl::FreeBuffer() {
  for (const auto& buffer : mPool) {
    // A count of 1 means that only the pool holds it: no session has it waiting or in a write, and
    // it is not mNewest. The test is reliable because the references are taken and dropped on one
    // thread.
    if (buffer.use_count() == 1) return buffer;
  }
  mPool.push_back(std::make_shared<FrameBuffer>());
  return mPool.back();
}

void ViewServer::Impl::SendPass(const PassSnapshot& pass) {
  if (!pass.structure) return;
  // The JSON is built once per structure and shared by all frames and pages that need it.
  if (pass.structure->id != mStructureId) {
    mStructureId = pass.structure->id;
    mStructureJson = std::make_shared<const std::string>(StructureJson(*pass.structure));
  }
  std::shared_ptr<FrameBuffer> frame = FreeBuffer();
  EncodeFrame(pass, frame->bytes);
  frame->structureId = mStructureId;
  frame->structureJson = mStructureJson;
  // Must come before the frame is offered, as a session may start writing it immediately. A frame
  // that waits behind another write keeps this time.
  StampFrameSent(frame->bytes);
  mNewest = frame;
  // OfferFrame at most starts a write; its handler runs later from mIo, so the list cannot change
  // during this loop.
  for (const auto& session : mSessions) session->OfferFrame(frame);
}

// Loaded files take precedence over dynamicResource for the same path. That function runs on the
// server's thread, so frames wait until it returns. False leads to a 404.
bool ViewServer::Impl::Answer(const std::string& path, ViewResource& resource) const {
  if (const auto found = mOptions.resources.find(path); found != mOptions.resources.end()) {
    resource = found->second;
    return true;
  }
  return mOptions.dynamicResource && mOptions.dynamicResource(path, resource);
}

ViewServer::ViewServer(ViewServerOptions options) : mImpl(std::make_unique<Impl>(std::move(options))) {}
ViewServer::~ViewServer() { Stop(); }
Status ViewServer::Start() { return mImpl->Start(); }
void ViewServer::Stop() { mImpl->Stop(); }
unsigned short ViewServer::GetPort() const { return mImpl->mPort; }
// mCheck exists only after a successful listen, so the URL is empty before that.
std::string ViewServer::GetUrl() const { return mImpl->mCheck ? mImpl->mCheck->GetUrl() : std::string(); }
void ViewServer::SetStatus(std::string json) { mImpl->SetStatus(std::move(json)); }
int ViewServer::GetWatcherCount() const { return mImpl->mWatchers.load(std::memory_order_relaxed); }

}  // namespace animhost::view
