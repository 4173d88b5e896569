// The page's stream, on a worker of its own: a frame is taken off the socket
// (and its arrival timed) when it comes, not when the page's thread is done
// drawing the one before. Each message goes on to the page as it came:
// {kind: 'open'|'close'}, {kind: 'text', text}, or {kind: 'frame', buffer,
// receivedAt} with the buffer handed over, not copied.
let socket = null;

function connect(url) {
  socket = new WebSocket(url);
  socket.binaryType = 'arraybuffer';
  socket.addEventListener('open', () => postMessage({ kind: 'open' }));
  socket.addEventListener('message', (event) => {
    if (event.data instanceof ArrayBuffer) {
      const receivedAt = performance.timeOrigin + performance.now();
      postMessage({ kind: 'frame', buffer: event.data, receivedAt }, [event.data]);
    } else {
      postMessage({ kind: 'text', text: event.data });
    }
  });
  socket.addEventListener('close', () => postMessage({ kind: 'close' }));
}

addEventListener('message', (event) => {
  if (event.data.kind === 'connect') connect(event.data.url);
});
