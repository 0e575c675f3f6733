// Serves the page's folder on http://localhost:PORT/ (PORT, default 8032),
// static files only, on the loopback address alone.
"use strict";
const http = require("http");
const fs = require("fs");
const path = require("path");

const root = path.resolve(__dirname, "..");
const port = Number(process.env.PORT || 8032);
const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function serve(request, response) {
  const name = decodeURIComponent(new URL(request.url, "http://localhost").pathname);
  let file = path.normalize(path.join(root, name));
  if (!file.startsWith(root) || file.includes(`${path.sep}node_modules${path.sep}`)) {
    response.writeHead(403).end();
    return;
  }
  if (name.endsWith("/")) file = path.join(file, "index.html");
  fs.readFile(file, (error, data) => {
    if (error) {
      response.writeHead(404, { "Content-Type": "text/plain" }).end("not found\n");
      return;
    }
    response.writeHead(200, {
      "Content-Type": types[path.extname(file)] || "application/octet-stream",
      "Cache-Control": "no-cache",
    });
    response.end(data);
  });
}

function start(listenPort) {
  return new Promise((resolve, reject) => {
    const server = http.createServer(serve);
    server.on("error", reject);
    server.listen(listenPort, "127.0.0.1", () => resolve(server));
  });
}

module.exports = { start };

if (require.main === module) {
  start(port).then(
    (server) => console.log(`Vorn II analysis: http://localhost:${server.address().port}/`),
    (error) => {
      console.error(`serve.cjs: ${error.message}`);
      process.exit(1);
    });
}
