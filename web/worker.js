// One engine in a worker: the page posts UCI lines, the worker posts back
// every line the engine prints. A search runs inside the call that sent its
// go line and yields to this worker's event loop, so later lines ("stop")
// still arrive while it thinks.
"use strict";
importScripts("dist/vorn.js");

let module = null;
let engine = 0;
const waiting = []; // lines posted before the module was ready

function send(line) {
  const size = module.lengthBytesUTF8(line) + 1;
  const text = module._malloc(size);
  module.stringToUTF8(line, text, size);
  // The engine copies the line before it executes it, so the text may go
  // even when a search suspends the call.
  module._vorn_send(engine, text);
  module._free(text);
}

onmessage = (event) => {
  if (module === null) waiting.push(event.data);
  else send(event.data);
};

VornModule({
  locateFile: (name) => "dist/" + name,
  onEngineLine: (_, text) => postMessage({ line: text }),
}).then((loaded) => {
  module = loaded;
  engine = module._vorn_new();
  if (!engine) {
    postMessage({ error: "no memory for the engine" });
    return;
  }
  postMessage({ ready: true });
  while (waiting.length > 0) send(waiting.shift());
});
