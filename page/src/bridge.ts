// The page's side of the command bridge: one WebKit script message handler with reply, "invoke".
// The shell resolves with the command's JSON answer or rejects with an Error carrying the text.

interface ReplyingHandler {
  postMessage(message: unknown): Promise<unknown>;
}

function invokeHandler(): ReplyingHandler | undefined {
  const webkit = (window as { webkit?: { messageHandlers?: Record<string, ReplyingHandler | undefined> } }).webkit;
  return webkit?.messageHandlers?.invoke;
}

// Calls a command (or a shell plug-in as "plugin:NAME|COMMAND") and rethrows a rejection as its
// plain text, so every caller shows the same "Error: " + text.
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = invokeHandler();
  if (!handler) {
    throw "The command bridge is not available";
  }
  try {
    return (await handler.postMessage({ cmd, args })) as T;
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}

// The shell's folder picker: the chosen folder's path, or null when the user cancels.
export function openFolderDialog(): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open", { options: { directory: true, multiple: false } });
}
