// The grid page's query: ?grid=G becomes POINT_LIGHTS_GRID, the name the program reads, so that the page
// takes the same address as the peer's.
Module.preRun = Module.preRun || [];
Module.preRun.push(function() {
  var grid = new URLSearchParams(window.location.search).get('grid');
  if (grid !== null && /^[0-9]{1,3}$/.test(grid)) ENV['POINT_LIGHTS_GRID'] = grid;
});
