// The page's side of the shell's credential facility: a second WebKit script message handler
// with reply, "credentials", that only the application's own page can reach. Values live in the
// system's protected credential storage under the application's identifier, never in the clear.

interface ReplyingHandler {
  postMessage(message: unknown): Promise<unknown>;
}

function credentialsHandler(): ReplyingHandler | undefined {
  const webkit = (window as { webkit?: { messageHandlers?: Record<string, ReplyingHandler | undefined> } }).webkit;
  return webkit?.messageHandlers?.credentials;
}

// The remembered value, or null when there is none. A store that is locked, absent or failing
// reads as nothing: the page then simply starts without the value.
export async function readRemembered(key: string): Promise<string | null> {
  const handler = credentialsHandler();
  if (!handler) {
    return null;
  }
  try {
    const value = await handler.postMessage({ op: "get", key });
    return typeof value === "string" ? value : null;
  } catch {
    return null;
  }
}

// Keeps the value under the key; a failure is rethrown as its plain text.
export async function remember(key: string, value: string): Promise<void> {
  const handler = credentialsHandler();
  if (!handler) {
    throw "The credential store is not available";
  }
  try {
    await handler.postMessage({ op: "set", key, value });
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}
