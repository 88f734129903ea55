// The portal adapter script as the build embeds it: the logo placeholder
// replaced by the data URI of icons/logo-small.png.
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const ROOT = fileURLToPath(new URL('../../../', import.meta.url));
export const ADAPTER_PATH = `${ROOT}scripts/portal_adapter.js`;
export const LOGO_PATH = `${ROOT}icons/logo-small.png`;
const PLACEHOLDER = '@LOGO_DATA_URI@';

export function logoDataUri(pngPath = LOGO_PATH) {
  return `data:image/png;base64,${readFileSync(pngPath).toString('base64')}`;
}

// Returns { source, logo }: the script text to inject and the logo it carries.
export function loadAdapter(pngPath = LOGO_PATH) {
  const template = readFileSync(ADAPTER_PATH, 'utf8');
  if (template.split(PLACEHOLDER).length !== 2) {
    throw new Error(`${ADAPTER_PATH} must hold ${PLACEHOLDER} exactly once`);
  }
  const logo = logoDataUri(pngPath);
  return { source: template.replace(PLACEHOLDER, () => logo), logo };
}
