// jsdom lacks object URLs; views that show fetched images need them.
let nextObjectUrl = 0;
if (typeof URL.createObjectURL !== "function") {
  URL.createObjectURL = () => `blob:test/${++nextObjectUrl}`;
  URL.revokeObjectURL = () => undefined;
}
