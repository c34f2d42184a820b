// The page's progress bar as WebKit drew it: measured in a screenshot, not taken from the layout,
// since a natively drawn bar keeps its own height whatever the stylesheet's box says.
import { decodePng } from './webdriver.mjs';

const parseRgb = (text) => text.match(/\d+(\.\d+)?/g).slice(0, 3).map(Number);

// How many pixel rows of the column at `x` the bar covers between `top` and `bottom`: each row
// counts by how far its colour has gone from the background towards the bar's colour at `middle`,
// so an edge row that the bar covers in part counts in part.
function coveredRows(image, x, top, bottom, middle, background) {
  const at = (y) => {
    const i = (y * image.width + x) * image.channels;
    return [image.pixels[i], image.pixels[i + 1], image.pixels[i + 2]];
  };
  const core = at(middle);
  const distance = (a, b) => Math.max(...a.map((value, i) => Math.abs(value - b[i])));
  const full = distance(core, background);
  if (full === 0) return { rows: 0, colour: core };
  let rows = 0;
  for (let y = Math.max(0, top); y < Math.min(image.height, bottom); y += 1)
    rows += Math.min(1, distance(at(y), background) / full);
  return { rows, colour: core };
}

// { box, value: {rows, colour}, track: {rows, colour} } for the first progress bar on the page,
// its value and its track measured each at the middle of its own part; null without a bar.
export async function drawnProgressBar(driver) {
  const layout = await driver.execute(`
    const bar = document.querySelector('#root progress');
    if (!bar) return null;
    const box = bar.getBoundingClientRect();
    return { left: box.left, top: box.top, width: box.width, height: box.height, fraction: bar.position,
             background: getComputedStyle(document.documentElement).backgroundColor, ratio: devicePixelRatio };`);
  if (layout === null) return null;
  // Two frames later the bar as it stands now has been painted.
  await driver.executeAsync('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(null)));');
  const image = decodePng(await driver.screenshot());
  const scale = layout.ratio;
  const middle = Math.round((layout.top + layout.height / 2) * scale);
  const top = Math.floor((layout.top - 8) * scale);
  const bottom = Math.ceil((layout.top + layout.height + 8) * scale);
  const background = parseRgb(layout.background);
  const valueEnd = layout.left + layout.width * layout.fraction;
  const column = (x) => Math.round(x * scale);
  return {
    box: layout,
    value: coveredRows(image, column((layout.left + valueEnd) / 2), top, bottom, middle, background),
    track: coveredRows(image, column((valueEnd + layout.left + layout.width) / 2), top, bottom, middle, background),
  };
}

// The bar's value colour in both schemes and its styled height.
export const barColour = [0x39, 0x6c, 0xd8];
export const barHeight = 20;
